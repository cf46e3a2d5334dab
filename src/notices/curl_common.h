#pragma once

#include <QString>

// What the two senders share of libcurl: its one-time start and the Arabic
// sentence for a failed transfer (never the URL, which may hold a password).
namespace tardel::notices {

void initCurlOnce();
QString curlFailureSentence(int code, long response);

} // namespace tardel::notices
