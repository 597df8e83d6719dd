/*
 * Checks which scripts the parser accepts, what it stores and which line it blames for an error.
 * Accepted text ends up as header settings plus a list of lines, each with its number and
 * arguments; refused text gives false and an error with a line number and message. Scripts are
 * passed as strings, except in the last test, which goes through ReadScriptFile.
 */
#include <gtest/gtest.h>

#include "automation/script_parser.h"

namespace {

using kv::automation::ParseScript;
using kv::automation::Script;
using kv::automation::ScriptError;

TEST(ScriptParser, HeadersSetTheSession) {
    Script s;
    ScriptError e;
    // This text fails at its last line, an unknown word, after valid headers. The same Script is
    // then parsed into again, so the single metric expected below also shows that the failed
    // attempt left none behind.
    ASSERT_TRUE(
        ParseScript("# a comment\n\nscreen 800 600 8\nmetric SM_CYMENU 19\nversion 3.0\npreviinstance_is_not_here\n",
                    &s, &e) == false);
    ASSERT_TRUE(ParseScript(
        "# a comment\n\nscreen 800 600 8\nmetric SM_CYMENU 19\nversion 3.0\nprevinstance nowindow\nsys 112\n", &s, &e))
        << e.message;
    // The header values are dereferenced, so each must have been set by the script.
    EXPECT_EQ(*s.header.screenWidth, 800);
    EXPECT_EQ(*s.header.screenHeight, 600);
    EXPECT_EQ(*s.header.screenBits, 8);
    ASSERT_EQ(s.header.metrics.size(), 1u);
    EXPECT_EQ(s.header.metrics[0].first, "SM_CYMENU");
    EXPECT_EQ(s.header.metrics[0].second, 19);
    EXPECT_EQ(*s.header.versionMajor, 3);
    EXPECT_EQ(*s.header.versionMinor, 0);
    EXPECT_FALSE(*s.header.prevInstanceWindow);
    ASSERT_EQ(s.lines.size(), 1u);
    // Numbers count comments and blank lines: the comment is 1, the blank 2, four headers 3 to 6,
    // and sys is 7. Headers themselves do not appear in lines.
    EXPECT_EQ(s.lines[0].number, 7);
}

TEST(ScriptParser, EveryActionAndAnswerIsAccepted) {
    // The indexes checked below count from 0 in this text: drop is 4, text is 23 and the quoted
    // file is 28. Inserting a line shifts them and the total of 32.
    const char* text =
        "sys 112\ncmd 0x67\nkey alt+n\nkey view2 F1\ndrop C:\\A.BMP \"/tmp/with blank.gif\"\nopen-icon\n"
        "menu view 301\ninitmenu view1\nfocus main\nresize view 300 200\nminimize view\nclose view\n"
        "clipboard dib C:\\P.BMP\nclipboard bitmap /tmp/p.bmp\nclipboard text \"some text\"\nclipboard empty\n"
        "clipboard busy\nclipboard free\nsleep 0\nanswer YES\ndialog OPTIONS\ncheck 101\nuncheck 102\n"
        "text 103 \"C:\\IMAGES\"\nselect 104 \"JPEG\"\npress 1\nclose\nfile pic\nfile \"my pic.bmp\" 2\nfile cancel\nabort\n"
        "sys SC_CLOSE\n";
    Script s;
    ScriptError e;
    ASSERT_TRUE(ParseScript(text, &s, &e)) << e.message;
    ASSERT_EQ(s.lines.size(), 32u);
    EXPECT_EQ(s.lines[4].args, (std::vector<std::string>{"C:\\A.BMP", "/tmp/with blank.gif"}));
    EXPECT_EQ(s.lines[23].args[1], "C:\\IMAGES");  // backslashes are ordinary
    // The quotes are gone, the blank inside them stays, and the number is kept as text.
    EXPECT_EQ(s.lines[28].args, (std::vector<std::string>{"my pic.bmp", "2"}));
}

TEST(ScriptParser, MalformedLinesAreRefusedWithTheirNumber) {
    struct Row {
        const char* text;
        int line;
    };
    // Each row pairs a script with the line that must be blamed. The last one shows that a comment
    // and a blank are counted, giving 3.
    const Row rows[] = {
        {"sys\n", 1},
        {"sys 112\nscreen 640 480 24\n", 2},  // header after an action
        {"screen 640 480 7\n", 1},            // no such depth
        {"version three\n", 1},
        {"metric CYMENU 18\n", 1},
        {"previnstance maybe\n", 1},
        {"Sys 112\n", 1},  // keywords are lower case
        {"answer Ok\n", 1},
        {"key alt+\n", 1},
        {"key nowhere a\n", 1},
        {"menu view0 3\n", 1},
        {"resize main 0 10\n", 1},
        {"clipboard png x\n", 1},
        {"text 5 \"unterminated\n", 1},
        {"file a.bmp 0\n", 1},
        {"dance\n", 1},
        {"# fine\n\nsleep -1\n", 3},
    };
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        // A fresh error for each row, so a line number from the row before cannot satisfy the
        // check.
        Script s;
        ScriptError e;
        EXPECT_FALSE(ParseScript(r.text, &s, &e)) << "row " << n;
        EXPECT_EQ(e.line, r.line) << "row " << n << ": " << e.message;
    }
}

// Only the presence of a message is required, not its wording.
TEST(ScriptParser, UnreadableFileIsAnError) {
    Script s;
    ScriptError e;
    EXPECT_FALSE(kv::automation::ReadScriptFile("/nonexistent/dir/script.txt", &s, &e));
    EXPECT_FALSE(e.message.empty());
}

}  // namespace
