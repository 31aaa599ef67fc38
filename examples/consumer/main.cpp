// Projects dotpaths out of standard input with the velk library and prints the result, or the
// error's kind and message; exits with the status the velk command would use.
//   velk_consumer PATHS [yaml|toml|json|ndjson|raw] < document
#include <velk/velk.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: velk_consumer PATHS [OUTPUT] < document\n";
        return 3;
    }
    velk::api::Options options;
    if (argc > 2) {
        const std::string_view output = argv[2];
        if (output == "yaml") options.output = velk::api::OutputFormat::yaml;
        if (output == "toml") options.output = velk::api::OutputFormat::toml;
        if (output == "json") options.output = velk::api::OutputFormat::json;
        if (output == "ndjson") options.output = velk::api::OutputFormat::ndjson;
        if (output == "raw") options.output = velk::api::OutputFormat::raw;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};

    const velk::api::Outcome outcome = velk::api::project(input, argv[1], options);
    if (!outcome.ok()) {
        std::cerr << "velk " << VELK_VERSION_STRING << ": " << velk::api::kind_name(outcome.error.kind)
                  << ": " << outcome.error.message << '\n';
        return outcome.error.exit_status;
    }
    std::cout << outcome.output << '\n';
    return 0;
}
