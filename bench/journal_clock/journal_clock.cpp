// Runs a command whose journal goes to a named pipe and prints the seconds
// from the start of the process to the first journal line holding TEXT
// (for instance the first "paint" of view1). Timing the whole run would
// also count closing the window and ending the process.
//
//   bench_journal_clock FIFO TEXT -- COMMAND [ARGS...]
//
// COMMAND must write its journal to FIFO (--journal=FIFO); FIFO is made here
// and removed at the end. Exit code 1 when the text never came or the
// command failed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: bench_journal_clock FIFO TEXT -- COMMAND [ARGS...]\n");
        return 2;
    }
    const char* fifo = argv[1];
    const std::string text = argv[2];
    unlink(fifo);
    if (mkfifo(fifo, 0600) != 0) {
        std::perror("bench_journal_clock: mkfifo");
        return 2;
    }
    // Held open for writing by us too, so the pipe never reads as ended
    // before the command has opened it.
    const int fd = open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::perror("bench_journal_clock: open");
        unlink(fifo);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench_journal_clock: fork");
        return 2;
    }
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[4], argv + 4);
        _exit(127);
    }

    double found = -1;
    std::string line;
    int status = 0;
    bool exited = false;
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, exited ? 0 : 20);
        const auto now = std::chrono::steady_clock::now();
        ssize_t n;
        bool got = false;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            got = true;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    line += buffer[i];
                    continue;
                }
                if (found < 0 && line.find(text) != std::string::npos)
                    found = std::chrono::duration<double>(now - start).count();
                line.clear();
            }
        }
        if (exited && !got) break;
        if (!exited && waitpid(child, &status, WNOHANG) == child) exited = true;
    }
    close(fd);
    unlink(fifo);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_journal_clock: %s ended with status %d\n", argv[4], status);
        return 1;
    }
    if (found < 0) {
        std::fprintf(stderr, "bench_journal_clock: no journal line held %s\n", text.c_str());
        return 1;
    }
    std::printf("%.4f\n", found);
    return 0;
}
