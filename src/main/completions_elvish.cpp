/*
 * Builds the Elvish completer as one string from the list of command paths. The generated script
 * folds the finished words into a key, looks that key up in a map and runs the block found there,
 * which prints the candidates. Both sides must therefore join words in the same way.
 */
#include "main/completions.h"

namespace velk {

std::string elvish_completions(std::string_view bin) {
    const auto paths = completion_paths(bin);
    std::string out;
    out += "\nuse builtin;\nuse str;\n\n";
    out += "set edit:completion:arg-completer[" + std::string(bin) + "] = {|@words|\n";
    // A description column at 14, or one blank after a longer text.
    out +=
        "    fn spaces {|n|\n"
        "        builtin:repeat (if (> $n 0) { put $n } else { put 0 }) ' ' | str:join ''\n"
        "    }\n"
        "    fn cand {|text desc|\n"
        "        edit:complex-candidate $text &display=$text' '(spaces (- 14 (wcswidth $text)))$desc\n"
        "    }\n";
    out += "    var command = " + single_quoted(bin) + "\n";
    // The range 1..-1 drops the program name and the word still being typed, and the first option
    // ends the loop. With velk, help and a partial third word the key is velk;help.
    out +=
        "    for word $words[1..-1] {\n"
        "        if (str:has-prefix $word '-') {\n"
        "            break\n"
        "        }\n"
        "        set command = $command';'$word\n"
        "    }\n"
        "    var completions = [\n";
    for (const auto& path : paths) {
        // The key has to match what the generated loop builds, so the separator here and the one
        // in that loop change together.
        out += "        &" + single_quoted(join_words(path.words, ";")) + "= {\n";
        for (const auto& o : path.options) {
            const std::string help = single_quoted(completion_option_help(path, o));
            if (o.short_name != '\0')
                out += std::string("            cand -") + o.short_name + " " + help + "\n";
            out += "            cand --" + std::string(o.long_name) + " " + help + "\n";
            if (!o.alias.empty()) out += "            cand --" + std::string(o.alias) + " " + help + "\n";
        }
        for (const auto* sub : path.subcommands) {
            out += "            cand " + std::string(sub->name) + " " + single_quoted(sub->about) + "\n";
        }
        out += "        }\n";
    }
    out +=
        "    ]\n"
        "    $completions[$command]\n"
        "}\n";
    return out;
}

}  // namespace velk
