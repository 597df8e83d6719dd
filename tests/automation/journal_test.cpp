/*
 * Checks the journal's JSON text and its file output. The first two tests serialize values in
 * memory, covering escapes, nesting and null. The last one writes two events to a real file under
 * /tmp and reads them back, the first while the journal is still open.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/journal.h"

namespace {

using kv::journal::Value;

TEST(JournalValue, StringsAreEscapedAsJson) {
    struct Row {
        std::string in;
        const char* out;
    };
    const Row rows[] = {
        {"plain", "\"plain\""},
        {"C:\\WINDOWS\\KORVALEN.INI", "\"C:\\\\WINDOWS\\\\KORVALEN.INI\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"    Only one instance of \r\nKorvalen", "\"    Only one instance of \\r\\nKorvalen\""},
        {"tab\there", "\"tab\\there\""},
        {std::string("nul\x01", 4), "\"nul\\u0001\""},
        {"\xE9t\xE9", "\"\\u00e9t\\u00e9\""},  // DOS text bytes, kept valid JSON
    };
    int n = 0;
    for (const Row& r : rows) EXPECT_EQ(Value(r.in).Serialize(), r.out) << "row " << ++n;
}

TEST(JournalValue, NestedValuesKeepFieldOrder) {
    // Sorted keys would put list before text, so the expected string proves insertion order. The
    // cast makes the null a string pointer, which must also serialize as null.
    const Value v = Value::Object({{"id", 112},
                                   {"text", "Options-Alt+O"},
                                   {"list", Value::Array({true, nullptr, -5})},
                                   {"none", static_cast<const char*>(nullptr)}});
    EXPECT_EQ(v.Serialize(), "{\"id\":112,\"text\":\"Options-Alt+O\",\"list\":[true,null,-5],\"none\":null}");
}

TEST(Journal, EveryEventIsOneFlushedLineWithEvFirst) {
    // The process id keeps test runs going on at the same time from sharing one file.
    const std::string path = "/tmp/kv_journal_test_" + std::to_string(::getpid()) + ".jsonl";
    std::remove(path.c_str());
    ASSERT_TRUE(kv::journal::Open(path));
    kv::journal::Emit("start", {{"cmdline", "C:\\A B"}});
    // Flushed already: a reader sees it before the file is closed.
    {
        std::ifstream in(path);
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, "{\"ev\":\"start\",\"cmdline\":\"C:\\\\A B\"}");
    }
    kv::journal::Emit("exit", {{"code", 0}});
    std::ifstream in(path);
    std::string a, b, c;
    std::getline(in, a);
    std::getline(in, b);
    EXPECT_EQ(b, "{\"ev\":\"exit\",\"code\":0}");
    // Two events must leave exactly two lines, so a third read fails.
    EXPECT_FALSE(std::getline(in, c));
    std::remove(path.c_str());
}

}  // namespace
