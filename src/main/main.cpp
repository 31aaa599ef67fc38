// Process entry (minimal until the command-line parser lands).
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "main/envelope.h"
#include "main/write_all.h"
#include "schema/contract.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::strcmp(argv[1], "schema") == 0) {
        std::string text = velk::build_contract();
        text += '\n';
        return velk::write_all(STDOUT_FILENO, text) ? 0 : 2;
    }
    return velk::write_error_envelope(velk::AppError::usage("no paths given"));
}
