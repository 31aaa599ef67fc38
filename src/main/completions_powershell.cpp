/*
 * Generates a PowerShell script block that is registered as a native argument completer. At
 * completion time the block joins the leading plain words into a key, a switch on that key yields
 * the candidates of one command path, and the last step filters and sorts them. The case labels
 * written here and the key computed in the script must use the same separator.
 */
#include "main/completions.h"

namespace velk {

namespace {

// The text is passed twice because the constructor takes the inserted text and the listed text
// separately; the help becomes the tooltip.
void append_result(std::string& out, std::string_view text, std::string_view type, std::string_view help) {
    out += "            [CompletionResult]::new(" + single_quoted(text) + ", " + single_quoted(text) +
           ", [CompletionResultType]::" + std::string(type) + ", " + single_quoted(help) + ")\n";
}

}  // namespace

std::string powershell_completions(std::string_view bin) {
    const auto paths = completion_paths(bin);
    std::string out;
    // PowerShell accepts using statements only ahead of other statements, so these lines come
    // first. They let the script name CompletionResult and the syntax tree types without a
    // namespace.
    out +=
        "using namespace System.Management.Automation\n"
        "using namespace System.Management.Automation.Language\n"
        "\n";
    out += "Register-ArgumentCompleter -Native -CommandName " + single_quoted(bin) + " -ScriptBlock {\n";
    out +=
        "    param($wordToComplete, $commandAst, $cursorPosition)\n"
        "\n"
        "    $commandElements = $commandAst.CommandElements\n"
        "    $command = @(\n";
    out += "        " + single_quoted(bin) + "\n";
    // Collection stops at an option, at anything but a bare word, and at the word being completed.
    // For velk help sch the key is therefore velk;help, and sch is left for the filter at the end.
    out +=
        "        for ($i = 1; $i -lt $commandElements.Count; $i++) {\n"
        "            $element = $commandElements[$i]\n"
        "            if ($element -isnot [StringConstantExpressionAst] -or\n"
        "                $element.StringConstantType -ne [StringConstantType]::BareWord -or\n"
        "                $element.Value.StartsWith('-') -or\n"
        "                $element.Value -eq $wordToComplete) {\n"
        "                break\n"
        "            }\n"
        "            $element.Value\n"
        "        }) -join ';'\n"
        "\n"
        "    $completions = @(switch ($command) {\n";
    for (const auto& path : paths) {
        out += "        " + single_quoted(join_words(path.words, ";")) + " {\n";
        for (const auto& o : path.options) {
            const std::string_view help = completion_option_help(path, o);
            if (o.short_name != '\0')
                append_result(out, std::string("-") + o.short_name, "ParameterName", help);
            append_result(out, "--" + std::string(o.long_name), "ParameterName", help);
            if (!o.alias.empty()) append_result(out, "--" + std::string(o.alias), "ParameterName", help);
        }
        for (const auto* sub : path.subcommands) append_result(out, sub->name, "ParameterValue", sub->about);
        // A PowerShell switch goes on testing later labels after a match, so break ends it once
        // the path is found.
        out += "            break\n        }\n";
    }
    // A key without a matching label leaves an empty array, and then nothing is offered. An empty
    // current word matches every candidate of the path.
    out +=
        "    })\n"
        "\n"
        "    $completions.Where{ $_.CompletionText -like \"$wordToComplete*\" } |\n"
        "        Sort-Object -Property ListItemText\n"
        "}\n";
    return out;
}

}  // namespace velk
