// Parsing of scripts. Every error names the line and what was expected.
#include "automation/script_parser.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "user/host_input.h"
#include "wintypes.h"

namespace kv::automation {
namespace {

// Turns script text into a Script, or into an error for the first line that fails. ParseScript
// splits each line into words with SplitWords; header lines fill the header and must all come
// before the first action, and every other line goes through Check before it is stored. Check
// tests only the form of an action: the numbers it parses are dropped, and the stored line keeps
// its words as text. The caller's Script is replaced only once the whole text has passed.
bool ParseInt(const std::string& word, int* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would otherwise make a
    // good number fail.
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (*end || errno || v < -2147483647L || v > 2147483647L) return false;
    *value = static_cast<int>(v);
    return true;
}

// A zero or negative number is already stored in *value when this returns false, so the value
// counts only on true.
bool ParsePositive(const std::string& word, int* value) { return ParseInt(word, value) && *value > 0; }

const char* const kAnswers[] = {"OK", "CANCEL", "YES", "NO", "ABORT", "RETRY", "IGNORE"};

// Returns an empty string for a good line, else the message without its line number, which
// ParseScript's fail puts in front. Keywords and fixed words are matched exactly, in the case
// shown.
std::string Check(const ScriptLine& l) {
    const auto& a = l.args;
    const std::string& k = l.keyword;
    unsigned id = 0;
    int n = 0;
    auto windowAt = [&](std::size_t i) { return i < a.size() && IsWindowWord(a[i]); };
    if (k == "sys" || k == "cmd") {
        if (a.size() != 1 || !ParseId(a[0], &id)) return k + " takes one command id";
    } else if (k == "key") {
        // A single word is taken as the keys, so "key main" is tested as a key name and not as a
        // window; the window can only come first of two.
        if (a.size() == 1) {
            kv::host::Key key;
            if (!kv::host::ParseKey(a[0], &key)) return "unknown key \"" + a[0] + "\"";
        } else if (a.size() == 2) {
            if (!windowAt(0)) return "unknown window \"" + a[0] + "\"";
            kv::host::Key key;
            if (!kv::host::ParseKey(a[1], &key)) return "unknown key \"" + a[1] + "\"";
        } else {
            return "key takes [WINDOW] KEYS";
        }
    } else if (k == "drop") {
        // Paths are not looked up here, so a missing file does not make the script invalid.
        if (a.empty()) return "drop takes one or more paths";
    } else if (k == "open-icon") {
        if (!a.empty()) return "open-icon takes nothing";
    } else if (k == "menu") {
        if (a.size() != 2 || !windowAt(0) || !ParseId(a[1], &id)) return "menu takes WINDOW ID";
    } else if (k == "initmenu" || k == "focus" || k == "minimize") {
        if (a.size() != 1 || !windowAt(0)) return k + " takes WINDOW";
    } else if (k == "close") {
        // Alone it closes the open dialog; with a window it is an input action.
        if (a.size() > 1 || (a.size() == 1 && !windowAt(0))) return "close takes WINDOW, or nothing inside a dialog";
    } else if (k == "resize") {
        int w = 0, h = 0;
        if (a.size() != 3 || !windowAt(0) || !ParsePositive(a[1], &w) || !ParsePositive(a[2], &h))
            return "resize takes WINDOW W H";
    } else if (k == "clipboard") {
        if (a.empty()) return "clipboard takes dib, bitmap, text, empty, busy or free";
        const std::string& what = a[0];
        if (what == "dib" || what == "bitmap" || what == "text") {
            if (a.size() != 2) return "clipboard " + what + " takes one argument";
        } else if (what == "empty" || what == "busy" || what == "free") {
            if (a.size() != 1) return "clipboard " + what + " takes nothing more";
        } else {
            return "clipboard takes dib, bitmap, text, empty, busy or free";
        }
    } else if (k == "sleep") {
        if (a.size() != 1 || !ParseInt(a[0], &n) || n < 0) return "sleep takes milliseconds";
    } else if (k == "answer") {
        bool known = false;
        // The count is tested along with the word, so no answer at all, or two of them, also ends
        // in the error below.
        for (const char* ans : kAnswers)
            if (a.size() == 1 && a[0] == ans) known = true;
        if (!known) return "answer takes OK, CANCEL, YES, NO, ABORT, RETRY or IGNORE";
    } else if (k == "dialog") {
        if (a.size() != 1) return "dialog takes the dialog's name";
    } else if (k == "check" || k == "uncheck" || k == "press") {
        if (a.size() != 1 || !ParseId(a[0], &id)) return k + " takes a control id";
    } else if (k == "text" || k == "select") {
        if (a.size() != 2 || !ParseId(a[0], &id)) return k + " takes a control id and a quoted text";
    } else if (k == "file") {
        // Any single word passes, be it a name or cancel. With two, the second must be an index
        // from 1 up, and cancel cannot take one.
        if (a.size() == 1) return "";
        if (a.size() != 2 || a[0] == "cancel" || !ParsePositive(a[1], &n)) return "file takes NAME [INDEX] or cancel";
    } else if (k == "abort") {
        if (!a.empty() && (a.size() != 2 || a[0] != "wait" || !ParseInt(a[1], &n) || n < 0))
            return "abort takes nothing, or wait MS";
    } else {
        return "unknown action \"" + k + "\"";
    }
    return "";
}

}  // namespace

// Returns false only for an unclosed quote, and *words then holds the words found before it.
bool SplitWords(const std::string& line, std::vector<std::string>* words) {
    words->clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        // A quote counts only at the start of a word, and there is no escape for one inside. The
        // closing quote ends the word even without a blank after it: "a b"c gives a b and c. An
        // empty pair of quotes gives an empty word, which still counts as an argument.
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) return false;
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        words->push_back(word);
    }
    return true;
}

// answer, dialog, file and abort are in neither this list nor the one for dialog controls, while
// close is in both: its meaning depends on whether a dialog is open.
bool IsInputAction(const std::string& k) {
    return k == "sys" || k == "cmd" || k == "key" || k == "drop" || k == "open-icon" || k == "menu" ||
           k == "initmenu" || k == "focus" || k == "resize" || k == "minimize" || k == "close" || k == "clipboard" ||
           k == "sleep";
}

bool IsDialogControlLine(const std::string& k) {
    return k == "check" || k == "uncheck" || k == "text" || k == "select" || k == "press" || k == "close";
}

// Takes one of the system command names below, or a number from 0 to 65535 in decimal or with 0x
// in front. *value is written only on success.
bool ParseId(const std::string& word, unsigned* value) {
    static const std::pair<const char*, unsigned> names[] = {{"SC_SIZE", SC_SIZE},
                                                             {"SC_MOVE", SC_MOVE},
                                                             {"SC_MINIMIZE", SC_MINIMIZE},
                                                             {"SC_MAXIMIZE", SC_MAXIMIZE},
                                                             {"SC_NEXTWINDOW", SC_NEXTWINDOW},
                                                             {"SC_CLOSE", SC_CLOSE},
                                                             {"SC_RESTORE", SC_RESTORE},
                                                             {"SC_TASKLIST", SC_TASKLIST}};
    for (const auto& [name, v] : names)
        if (word == name) {
            *value = v;
            return true;
        }
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // The base is chosen here instead of by strtoul, whose automatic choice would read a leading
    // zero as octal: "010" is ten. A bare "0x" counts as decimal and fails at the x.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const unsigned long v = std::strtoul(word.c_str(), &end, hex ? 16 : 10);
    // strtoul accepts a minus sign and negates in unsigned arithmetic instead of failing, so the
    // sign is refused separately.
    if (*end || errno || v > 0xFFFFu || word[0] == '-') return false;
    *value = static_cast<unsigned>(v);
    return true;
}

// Tests the spelling only, not whether such a window exists: main, view, view1 and view12 pass.
bool IsWindowWord(const std::string& w) {
    if (w == "main" || w == "view") return true;
    if (w.size() > 4 && w.compare(0, 4, "view") == 0) {
        for (std::size_t i = 4; i < w.size(); ++i)
            if (w[i] < '0' || w[i] > '9') return false;
        // Refusing a leading zero leaves one spelling for each number; view0 and view01 both fail.
        return w[4] != '0';
    }
    return false;
}

bool ParseScript(const std::string& text, Script* script, ScriptError* error) {
    Script out;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    bool inActions = false;
    // Holds number by reference, so it reports the line being read when it is called. It returns
    // false to let callers return its result, and error may be null.
    auto fail = [&](const std::string& message) {
        if (error) *error = ScriptError{number, "line " + std::to_string(number) + ": " + message};
        return false;
    };
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::size_t first = raw.find_first_not_of(" \t");
        // A # starts a comment only as the first character after the blanks; further along it is
        // part of an ordinary word.
        if (first == std::string::npos || raw[first] == '#') continue;
        std::vector<std::string> words;
        if (!SplitWords(raw, &words)) return fail("a quoted word has no closing quote");
        if (words.empty()) continue;
        const std::string keyword = words[0];
        words.erase(words.begin());
        if (keyword == "screen" || keyword == "metric" || keyword == "version" || keyword == "previnstance") {
            if (inActions) return fail("header line \"" + keyword + "\" after the first action");
            if (keyword == "screen") {
                int w = 0, h = 0, b = 0;
                if (words.size() != 3 || !ParsePositive(words[0], &w) || !ParsePositive(words[1], &h) ||
                    !ParsePositive(words[2], &b) ||
                    (b != 1 && b != 4 && b != 8 && b != 15 && b != 16 && b != 24 && b != 32))
                    return fail("screen takes W H BITS");
                out.header.screenWidth = w;
                out.header.screenHeight = h;
                out.header.screenBits = b;
            } else if (keyword == "metric") {
                int v = 0;
                // rfind with position 0 tests for the prefix. The rest of the name is not checked,
                // and repeated metrics are all kept in order, whereas a repeated screen line
                // replaces the earlier one.
                if (words.size() != 2 || words[0].rfind("SM_", 0) != 0 || !ParseInt(words[1], &v))
                    return fail("metric takes NAME VALUE");
                out.header.metrics.emplace_back(words[0], v);
            } else if (keyword == "version") {
                // npos stands for a wrong word count as well as for a missing dot, so one test
                // covers both. The parts are separate whole numbers: "3.10" gives 3 and 10, and
                // "3.1.2" fails because "1.2" is not a number.
                const auto dot = words.size() == 1 ? words[0].find('.') : std::string::npos;
                int major = 0, minor = 0;
                if (dot == std::string::npos || !ParseInt(words[0].substr(0, dot), &major) ||
                    !ParseInt(words[0].substr(dot + 1), &minor) || major < 0 || major > 255 || minor < 0 || minor > 255)
                    return fail("version takes MAJOR.MINOR");
                out.header.versionMajor = major;
                out.header.versionMinor = minor;
            } else {
                if (words.size() != 1 || (words[0] != "window" && words[0] != "nowindow"))
                    return fail("previnstance takes window or nowindow");
                out.header.prevInstanceWindow = words[0] == "window";
            }
            continue;
        }
        inActions = true;
        // The last field keeps the line as written, quotes included, without its leading blanks.
        ScriptLine line{number, keyword, words, raw.substr(first)};
        const std::string problem = Check(line);
        if (!problem.empty()) return fail(problem);
        out.lines.push_back(std::move(line));
    }
    *script = std::move(out);
    return true;
}

bool ReadScriptFile(const std::string& hostPath, Script* script, ScriptError* error) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        if (error) *error = ScriptError{0, "cannot read the script " + hostPath};
        return false;
    }
    std::ostringstream text;
    // For an empty file this sets the fail state on text, not on in, so the file goes on to be
    // parsed as a script without lines.
    text << in.rdbuf();
    if (in.bad()) {
        if (error) *error = ScriptError{0, "cannot read the script " + hostPath};
        return false;
    }
    return ParseScript(text.str(), script, error);
}

}  // namespace kv::automation
