// Work cut into pieces and done on several processors at once, the caller
// waiting for all of it. Unlike the background worker (one thread, clean-up
// nobody waits for), these threads live only as long as the call.
#pragma once

#include <cstddef>
#include <functional>

namespace img::parallel {

// Threads worth starting for that many pieces: one a processor, at most `most`.
unsigned Threads(std::size_t pieces, unsigned most);

// Calls work(i) once for every i in [0, count), on up to `threads` threads,
// the caller's among them; returns when every piece is done. Threads that
// cannot be had leave their share to those that run.
void For(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace img::parallel
