// Reads and works on the files of a tool run on several threads while the
// calling thread stays with the host: it hands the files out in order, one
// per worker, pumps the host's messages, polls its stop request, receives
// the finished files and reports each once it is done. A stop hands out no
// further file; the files being worked on are finished. The pictures in
// memory stay bounded by the worker count.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IToolHost;

struct ParallelOutcome {
  int32_t handedOut = 0;
  bool stopped = false;
};

// work(index, worker) runs on a worker thread (worker in 0..threads-1);
// finished(index) runs on the calling thread after work(index) returned.
ParallelOutcome RunFilesInParallel(const std::vector<std::string>& paths, int32_t firstIndex,
                                   int32_t threads, IToolHost& host,
                                   const std::function<void(int32_t index, int32_t worker)>& work,
                                   const std::function<void(int32_t index)>& finished);
