// framvesta-dvdifo: parses a DVD's IFO files through libdvdread and writes
// the answer (discs/DvdIfoParse.h) to standard output. It is started by
// the programs for each question, never by a user:
//   framvesta-dvdifo probe DISC | titles DISC | runs DISC TITLE ANGLE
//                    | title DISC TITLE ANGLE
// It exits 0 when the whole answer is written, 2 for a command line it
// does not know, 1 when the answer could not be written. A damaged IFO may
// make libdvdread fault here, which the asking program takes as a damaged
// disc.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "discs/DvdIfoParse.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  DvdIfoQuestion q;
  if (!ParseDvdIfoArguments(args, &q)) return 2;
  const std::string answer = AnswerDvdIfoQuestion(q);
  const char* p = answer.data();
  size_t left = answer.size();
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The process's memory goes with it: nothing is closed one by one
  // (libdvdread leaks a program chain on some damaged tables, which a leak
  // check at exit would take for a failure of the answer written).
  _exit(0);
}
