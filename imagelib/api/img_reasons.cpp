/*
 * Keeps one process-wide callback in an atomic pointer, so a sink can be swapped while other
 * threads report reasons.
 */
#include "img_reasons.h"

#include <atomic>

namespace img::api {

namespace {
std::atomic<ReasonSink> installed{nullptr};
}

ReasonSink SetReasonSink(ReasonSink sink) { return installed.exchange(sink); }

void TellReason(const char* operation, const char* path, const Error& error) {
    if (ReasonSink sink = installed.load()) sink(operation, path ? path : "", error);
}

}  // namespace img::api
