#pragma once

// A relay between the program and the test server that passes the login
// through and then goes silent, as a broken router, a hung proxy or a server
// that stopped answering mid-way does: it keeps every connection open and
// forwards nothing more, in either direction. It listens on 127.0.0.1 and
// reaches the server through its Unix socket.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tardel::test {

class SilentRelay {
public:
    // serverSocket: the server's Unix socket file. The relay gives up its
    // silence (and closes every connection) after holdSeconds, so that a
    // program that would wait for ever ends its test instead of hanging it.
    explicit SilentRelay(const QString& serverSocket, int holdSeconds = 20)
        : m_serverSocket(serverSocket.toLocal8Bit()), m_hold(std::chrono::seconds(holdSeconds)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~SilentRelay() {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    SilentRelay(const SilentRelay&) = delete;
    SilentRelay& operator=(const SilentRelay&) = delete;

    // The server's Unix socket as a test address names it
    // (postgresql://user@/db?host=FOLDER[&port=N]).
    static QString socketOf(const QString& address) {
        const QUrlQuery query{QUrl(address)};
        const QString port = query.hasQueryItem(QStringLiteral("port"))
                                 ? query.queryItemValue(QStringLiteral("port"))
                                 : QStringLiteral("5432");
        return query.queryItemValue(QStringLiteral("host")) + QStringLiteral("/.s.PGSQL.") + port;
    }
    // The same database through the relay.
    QString address(const QString& through) const {
        QUrl url(through);
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("host"));
        query.removeAllQueryItems(QStringLiteral("port"));
        query.addQueryItem(QStringLiteral("sslmode"), QStringLiteral("disable"));
        url.setQuery(query);
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_port);
        return url.toString(QUrl::FullyEncoded);
    }

    // Silent from the client's n-th message after the login on (1 = the
    // first query), on every connection made from now on; 0 = never.
    void silentAtMessage(int n) { m_silentAt = n; }
    // Silent as soon as a client message holding this text has been passed
    // to the server: the server acts on it, the client never hears.
    void silentAfter(const QByteArray& text) {
        std::lock_guard lock(m_mutex);
        m_silentAfter = text;
    }
    // Silent when a client message holding this text comes: the server
    // never gets it.
    void silentBefore(const QByteArray& text) {
        std::lock_guard lock(m_mutex);
        m_silentBefore = text;
    }
    // Passes everything again, on connections made from now on.
    void speak() {
        m_silentAt = 0;
        std::lock_guard lock(m_mutex);
        m_silentAfter.clear();
        m_silentBefore.clear();
    }

private:
    struct Link {
        int client = -1, server = -1;
        QByteArray fromClient; // not yet split into messages
        bool started = false;  // the startup packet went by
        int messages = 0;      // typed messages after it
        int silentAt = 0;
        QByteArray silentAfter, silentBefore;
        bool silent = false;
        std::chrono::steady_clock::time_point since;
    };

    void run() {
        std::vector<Link> links;
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (const Link& l : links) {
                fds.push_back({l.client, POLLIN, 0});
                fds.push_back({l.server, short(l.silent ? 0 : POLLIN), 0});
            }
            ::poll(fds.data(), fds.size(), 50);
            // Only the connections that were polled; one accepted now waits
            // for the next round.
            const size_t polled = links.size();
            if (fds[0].revents & POLLIN)
                accept(links);
            for (size_t i = 0; i < polled; ++i) {
                Link& l = links[i];
                if (l.silent) {
                    // Passes nothing more; ends when the client hangs up or
                    // the hold is over, and the server then ends the session.
                    char dropped[4096];
                    if (((fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                         ::read(l.client, dropped, sizeof dropped) <= 0) ||
                        std::chrono::steady_clock::now() - l.since > m_hold)
                        end(l);
                    continue;
                }
                const bool fromClient = fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR);
                const bool fromServer = fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR);
                if ((fromClient && !clientToServer(l)) ||
                    (fromServer && !l.silent && !pass(l.server, l.client)))
                    end(l);
            }
            std::erase_if(links, [](const Link& l) { return l.client < 0; });
        }
        for (Link& l : links)
            end(l);
    }

    void accept(std::vector<Link>& links) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, m_serverSocket.constData(), sizeof address.sun_path);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        Link l;
        l.client = client;
        l.server = server;
        l.silentAt = m_silentAt;
        {
            std::lock_guard lock(m_mutex);
            l.silentAfter = m_silentAfter;
            l.silentBefore = m_silentBefore;
        }
        l.silent = false;
        links.push_back(l);
    }

    static void end(Link& l) {
        if (l.client >= 0) {
            ::close(l.client);
            ::close(l.server);
        }
        l.client = l.server = -1;
    }

    static bool pass(int from, int to) {
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        return n > 0 && ::write(to, buffer, size_t(n)) == n;
    }

    // Splits what the client sends into messages, so that the relay can
    // stop at the one it was asked to.
    bool clientToServer(Link& l) {
        char buffer[65536];
        const ssize_t n = ::read(l.client, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        l.fromClient.append(buffer, n);
        for (;;) {
            // The startup packet (and an encryption request before it) has
            // no type byte; every later message has one.
            const int head = l.started ? 1 : 0;
            if (l.fromClient.size() < head + 4)
                return true;
            const auto* p = reinterpret_cast<const unsigned char*>(l.fromClient.constData()) + head;
            const qsizetype length = (qsizetype(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
            if (l.fromClient.size() < head + length)
                return true;
            const QByteArray message = l.fromClient.left(head + length);
            l.fromClient.remove(0, head + length);
            if (!l.started) {
                // An encryption request is 8 bytes with a code above 80877100.
                const bool request = length == 8;
                if (!request)
                    l.started = true;
            } else if (++l.messages == l.silentAt ||
                       (!l.silentBefore.isEmpty() && message.contains(l.silentBefore))) {
                goSilent(l);
                return true;
            }
            if (::write(l.server, message.constData(), size_t(message.size())) != message.size())
                return false;
            if (l.started && !l.silentAfter.isEmpty() && message.contains(l.silentAfter)) {
                goSilent(l);
                return true;
            }
        }
    }

    static void goSilent(Link& l) {
        l.silent = true;
        l.since = std::chrono::steady_clock::now();
    }

    QByteArray m_serverSocket;
    std::chrono::seconds m_hold;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<int> m_silentAt{0};
    std::mutex m_mutex;
    QByteArray m_silentAfter, m_silentBefore;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace tardel::test
