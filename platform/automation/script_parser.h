// The script of a scripted session: header lines, then input actions and
// answers, one a line. Parsing checks each line's shape; whether a line
// fits what the program does is the runner's business.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv::automation {

struct ScriptLine {
    int number = 0;                 // 1-based line number in the file
    std::string keyword;            // "sys", "answer", "dialog", ...
    std::vector<std::string> args;  // the words after the keyword, quotes removed
    std::string text;               // the line as written, for messages
};

struct ScriptHeader {
    std::optional<int> screenWidth, screenHeight, screenBits;
    std::vector<std::pair<std::string, int>> metrics;
    std::optional<int> versionMajor, versionMinor;
    std::optional<bool> prevInstanceWindow;  // set: pretend an earlier instance
};

struct Script {
    ScriptHeader header;
    std::vector<ScriptLine> lines;  // actions and answers, in order
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Splits a line into words: blanks separate, double quotes hold blanks,
// backslashes are ordinary characters. False for an unterminated quote.
bool SplitWords(const std::string& line, std::vector<std::string>* words);
bool ParseScript(const std::string& text, Script* script, ScriptError* error);
bool ReadScriptFile(const std::string& hostPath, Script* script, ScriptError* error);

// Kinds of lines.
bool IsInputAction(const std::string& keyword);
bool IsDialogControlLine(const std::string& keyword);
// A number as the script writes ids: decimal, 0x hex, or an SC_ name.
bool ParseId(const std::string& word, unsigned* value);
bool IsWindowWord(const std::string& word);

}  // namespace kv::automation
