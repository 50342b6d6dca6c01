// bounded_process_helper MODE [N]: echo (standard input to standard output, exit 3),
// sleep N (seconds), allocate N (MiB, touched, then sleeps), crash (SIGSEGV), talk N
// (writes N KiB, exit 0), environment NAME (prints its value).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    const long n = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (mode == "echo") {
        char piece[4096];
        ssize_t got = 0;
        while ((got = ::read(STDIN_FILENO, piece, sizeof piece)) > 0)
            if (::write(STDOUT_FILENO, piece, size_t(got)) != got)
                return 1;
        return 3;
    }
    if (mode == "sleep") {
        ::sleep(unsigned(n));
        return 0;
    }
    if (mode == "allocate") {
        std::vector<char>* kept = new std::vector<char>(size_t(n) << 20, 1);
        ::write(STDOUT_FILENO, kept->data(), 1);
        ::sleep(60);
        return 0;
    }
    if (mode == "crash") {
        std::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
        return 1;
    }
    if (mode == "talk") {
        const std::string kib(1024, 'x');
        for (long i = 0; i < n; ++i)
            if (::write(STDOUT_FILENO, kib.data(), kib.size()) != ssize_t(kib.size()))
                return 1;
        return 0;
    }
    if (mode == "environment" && argc > 2) {
        const char* value = std::getenv(argv[2]);
        std::printf("%s", value ? value : "(none)");
        return 0;
    }
    return 2;
}
