#pragma once

#include <QString>

// What the two senders share of libcurl: its one-time start and the Arabic
// sentence for a failed transfer (never the URL, which may hold a password).
namespace tardel::notices {

void initCurlOnce();
QString curlFailureSentence(int code, long response);
// Whether a failure is the server's silence (no answer in time, the
// connection broken or closed without a reply) rather than a refusal.
bool isNoAnswer(int code);
// The sentence for a message that reached the server with no answer after it.
QString noAnswerAfterHandingOverSentence();

} // namespace tardel::notices
