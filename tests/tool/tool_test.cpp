// The zu tool, run as a child process: output, error objects and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../msg/msg_header.h"
#include "run_tool.h"
#include "support/emulation.h"
#include "support/sanitizers.h"
#include "zu/log.h"

namespace zu::test {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

std::string read_file(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string quoted_entries(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += ",\"e" + std::to_string(i) + "\"";
  return text;
}

// The JSON string of text, which holds no control characters.
std::string json_string(const std::string &text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Runs one command over a table of inputs given as arguments and checks
// that each gives its line of output.
void expect_table(const std::string &command, const std::vector<Case> &cases) {
  std::vector<std::string> args{command};
  for (const Case &c : cases) args.push_back(c.input);
  ToolRun run = run_tool(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> out = lines_of(run.out);
  ASSERT_EQ(out.size(), cases.size()) << run.out;
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(out[i], cases[i].expected) << "input: " << cases[i].input;
}

TEST(ToolDecode, PrintsEachRecordAsOneJsonObject) {
  expect_table("decode", {
      {R"(zuattach=1,"ims",3,"epdg.example.net",0,1,0,0)",
       R"({"type":14,"name":"CMD_ATTACH","kind":"command","prefix":"zuattach=","params":"1,\"ims\",3,\"epdg.example.net\",0,1,0,0","fields":{"p1":1,"p2":"ims","p3":3,"p4":"epdg.example.net","p5":0,"p6":1,"p7":0,"p8":0}})"},
      // The line ends after p1: p2 is the empty parameter at its end, and
      // the parser stores no text for the rest.
      {"zuwifi=1",
       R"({"type":47,"name":"CMD_WIFI","kind":"command","prefix":"zuwifi=","params":"1","fields":{"p1":1,"p2":"","p3":null,"p4":null,"p5":null,"p6":null}})"},
      // The two tails of IND_ATTACH, chosen by p4; bare and quoted texts alike.
      {R"(+zuattach:1,"x",2,1,7,-3)",
       R"({"type":11,"name":"IND_ATTACH","kind":"indication","prefix":"+zuattach:","params":"1,\"x\",2,1,7,-3","fields":{"p1":1,"p2":"x","p3":2,"p4":1,"p5":7,"p6":-3}})"},
      {R"(+zuattach:1,x,2,0,a,'b',"c",8,9)",
       R"({"type":11,"name":"IND_ATTACH","kind":"indication","prefix":"+zuattach:","params":"1,x,2,0,a,'b',\"c\",8,9","fields":{"p1":1,"p2":"x","p3":2,"p4":0,"p5":"a","p6":"b","p7":"c","p8":8,"p9":9}})"},
      // A count above 10: ten entries in list1, the eleventh of the line in list2.
      {"zuquerypcscf:5,0,12,1" + quoted_entries(1, 13),
       R"({"type":110,"name":"RSP_QUERYPCSCF","kind":"response","prefix":"zuquerypcscf:","params":"5,0,12,1)" +
           json_string(quoted_entries(1, 13)).substr(1) + R"(,"fields":{"p1":5,"p2":0,"list1_count":12,"list2_count":1,"list1":["e1","e2","e3","e4","e5","e6","e7","e8","e9","e10"],"list2":["e11"]}})"},
      {"+zuikedecryptadd:1,2,abc",
       R"({"type":7,"name":"IND_IKEDECRYPTADD","kind":"indication","prefix":"+zuikedecryptadd:","params":"1,2,abc","fields":{"text":"1,2,abc"}})"},
      {"zuwifien=3,7,5",
       R"({"type":49,"name":"CMD_WIFIEN","kind":"command","prefix":"zuwifien=","params":"3,7,5","fields":{"p1":3,"p2":1,"p3":5}})"},
      // An ok reply keeps its text in params, whatever it is.
      {"ipsecattach:ok",
       R"({"type":70,"name":"RSP_IPSECATTACH","kind":"response","prefix":"ipsecattach:","params":"ok","fields":{}})"},
      {"ipsecattach:fail",
       R"({"type":70,"name":"RSP_IPSECATTACH","kind":"response","prefix":"ipsecattach:","params":"fail","fields":{}})"},
  });
}

TEST(ToolDecode, ReportsUnknownLinesAndGoesOn) {
  ToolRun run = run_tool({"decode", "zudpd=1,2", "zudisconnect:1", "zureset="});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> out = lines_of(run.out);
  ASSERT_EQ(out.size(), 2u) << run.out;
  EXPECT_NE(out[0].find(R"("name":"CMD_DPD")"), std::string::npos);
  EXPECT_NE(out[1].find(R"("name":"CMD_RESET")"), std::string::npos);
  EXPECT_EQ(run.err, R"({"line":2,"error":"no known keyword","input":"zudisconnect:1"})"
                     "\n");
}

// A NUL would end the line for the parser, so the line is refused whole;
// the input of an error object keeps its bytes too.
TEST(ToolDecode, RefusesANulAndShowsBytesThatAreNotUtf8) {
  ToolRun run = run_tool({"decode"}, std::string("zureset=\0x\nbogus\xff\n", 18));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, R"({"line":1,"error":"the line holds a NUL, which ends a protocol line","input":"zureset=\u0000x"})"
                     "\n"
                     R"({"line":2,"error":"no known keyword","input":{"bytes":"626f677573ff"}})"
                     "\n");
}

TEST(ToolDecode, ReadsStandardInputDroppingLineEndsAndEmptyLines) {
  ToolRun run = run_tool({"decode"}, "+zuikedecryptadd:abc\r\n\nbogus\n+zuikedecryptdel:x y\n");
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> out = lines_of(run.out);
  ASSERT_EQ(out.size(), 2u) << run.out;
  EXPECT_NE(out[0].find(R"("fields":{"text":"abc"})"), std::string::npos) << out[0];
  EXPECT_NE(out[1].find(R"("fields":{"text":"x y"})"), std::string::npos) << out[1];
  EXPECT_NE(run.err.find(R"("line":3)"), std::string::npos) << run.err;
}

TEST(ToolEncode, BuildsTheLineOfEachObject) {
  expect_table("encode", {
      {R"({"name":"RSP_ATTACH","fields":{"p1":1,"p2":"ims","p3":3,"p4":0}})", R"(zuattach:1,"ims",3,0)"},
      {R"({"type":0})", R"(+zudisconnect:0,"",0,0,0)"},
      {R"({"type":14,"name":"CMD_ATTACH","kind":"command","prefix":"zuattach=","fields":{"p4":"e"}})",
       R"(zuattach=0,"",0,"e",0,0,0,0)"},
      // Counts left out are the lists' lengths; a null entry is an empty text.
      {R"({"name":"IND_PCSCF","fields":{"list1":["a",null],"list2":["c"]}})", R"(+zupcscf:0,"",0,2,1,"a","","c")"},
      {R"({"name":"RSP_QUERYPCSCF","fields":{"list1_count":12,"list1":["a"]}})",
       R"(zuquerypcscf:0,0,12,0,"a","","","","","","","","","")"},
      {R"({"name":"IND_ATTACH","fields":{"p4":0,"p5":"a"}})", R"(+zuattach:0,"",0,0,"a","","",0,0)"},
      {R"({"name":"IND_ATTACH","fields":{"p6":-3,"p4":2}})", R"(+zuattach:0,"",0,2,0,-3)"},
      {R"({"name":"CMD_WIFIEN","fields":{"p2":true}})", "zuwifien=0,1,0"},
      {R"({"name":"RSP_IPSECEAUTH","fields":{"p1":9,"p2":1,"p3":2,"p4":"r"}})", R"(ipseceauth:1,2,"r")"},
      {R"({"name":"RSP_IPSECATTACH"})", "ipsecattach:ok"},
      {R"({"name":"CMD_IPSECATTACH","fields":{"p1":1,"p3":3,"p5":"epdg.example.net","p6":"id","p7":1}})",
       R"(ipsecattach=1,0,3,0,"epdg.example.net","id",1)"},
      {R"({"name":"CMD_IPSECDNS","fields":{"p1":1,"list1":["a"],"list2":["b"]}})", R"(ipsecdns=1,0,1,1,"a","b")"},
      {R"({"type":28,"fields":{"text":"1,\"a\",b"}})", R"(ipsecikedecryptadd=1,"a",b)"},
      {R"({"type":7,"fields":{"text":"1,2,abc"}})", "+zuikedecryptadd:1,2,abc"},
      // A whole text is written bare: quotes in it stay as they are.
      {R"({"type":8,"fields":{"text":"1,\"a\",b"}})", R"(+zuikedecryptdel:1,"a",b)"},
      // Control characters but CR and LF go on the line as they are; bytes
      // in hex, in either case.
      {R"({"name":"CMD_WIFIIF","fields":{"p2":"a\tb\u001b"}})", "zuwifiif=0,\"a\tb\x1b\""},
      {R"({"name":"CMD_WIFIIF","fields":{"p1":1,"p2":{"bytes":"61FF62"}}})", "zuwifiif=1,\"a\xff" "b\""},
      // A line or params that the built line matches; null is as if left out.
      {R"({"name":"CMD_RESET","params":""})", "zureset="},
      {R"({"name":"CMD_RESET","params":null})", "zureset="},
      {R"({"name":"RSP_IPSECATTACH","line":"ipsecattach:ok","params":{"bytes":"6f6b"}})", "ipsecattach:ok"},
  });
}

TEST(ToolEncode, ReportsEachBadObjectWithItsLineNumberAndGoesOn) {
  const std::vector<Case> bad = {
      {"{", "not valid JSON"},
      {"[1]", "not a JSON object"},
      {"{}", R"(needs \"type\" or \"name\")"},
      {R"({"type":200})", "type 200 is no message type"},
      {R"({"type":-1})", R"(\"type\" must be a number)"},
      {R"({"name":"INTERNAL_UNLOCK"})", "INTERNAL_UNLOCK is an internal type"},
      {R"({"name":"CMD_BOGUS"})", R"(\"name\" \"CMD_BOGUS\" is not the name of a message type)"},
      {R"({"name":"CMD_RESET","name":"CMD_WIFI"})", R"(the member \"name\" is given twice)"},
      {R"({"type":14,"fields":{"p1":1,"p1":2}})", R"(the member \"p1\" is given twice)"},
      {R"({"type":14,"name":"RSP_ATTACH"})", "name different types"},
      {R"({"type":14,"kind":"response"})", R"(\"kind\" is not that of CMD_ATTACH)"},
      {R"({"type":14,"extra":1})", R"(unknown member \"extra\")"},
      {R"({"type":14,"fields":[]})", R"(\"fields\" must be an object)"},
      {R"({"type":14,"fields":{"p9":"x"}})", R"(\"p9\" is not a field of CMD_ATTACH)"},
      {R"({"name":"IND_ATTACH","fields":{"p7":"x","p4":1}})", "not a field of IND_ATTACH when p4 is not 0"},
      {R"({"type":14,"fields":{"p1":4294967296}})", R"(\"p1\" must be a number from 0 to 4294967295)"},
      {R"({"type":14,"fields":{"p1":1.5}})", R"(\"p1\" must be a number)"},
      {R"({"type":14,"fields":{"p2":5}})", R"(\"p2\" must be a string, a bytes object or null)"},
      {R"({"type":14,"fields":{"p2":{"bytes":"6"}}})", R"(\"p2\" must be a string, a bytes object or null)"},
      {R"({"type":14,"fields":{"p2":{"bytes":"zz"}}})", R"(\"p2\" must be a string, a bytes object or null)"},
      {R"({"type":14,"fields":{"p2":{"bytes":"61","more":1}}})", R"(\"p2\" must be a string, a bytes object)"},
      {R"({"name":"CMD_WIFIEN","fields":{"p2":2}})", R"(\"p2\" must be 0, 1, false or true)"},
      {R"({"name":"IND_WDRVKEEPALIVE","fields":{"p5":65536}})", "from 0 to 65535"},
      {R"({"name":"RSP_EMSET","fields":{"p3":2147483648}})", "from -2147483648 to 2147483647"},
      {R"({"name":"IND_PCSCF","fields":{"list1":["1","2","3","4","5","6","7","8","9","10","11"]}})",
       "at most 10"},
      {R"({"name":"IND_PCSCF","fields":{"list1_count":1,"list1":["a","b"]}})",
       R"(\"list1\" has more entries than \"list1_count\" says)"},
      // Texts the line cannot carry: a quote would end a quoted text, CR or
      // LF the line (zu_msg_build refuses them), and a record's text ends at NUL.
      {R"({"name":"CMD_WIFIIF","fields":{"p2":"a\"b"}})", R"(\"p2\" holds a double quote)"},
      {R"({"name":"CMD_WIFIIF","fields":{"p2":"a\rb"}})", R"(\"p2\" holds a carriage return)"},
      {R"({"name":"IND_HOL","fields":{"p4":0,"p6":"\""}})", R"(\"p6\" holds a double quote)"},
      {R"({"type":7,"fields":{"text":"1\r"}})", R"(\"text\" holds a carriage return)"},
      {R"({"name":"CMD_WIFIIF","fields":{"p2":"a\u0000b"}})", R"(\"p2\" holds a NUL)"},
      {R"({"name":"CMD_WIFIIF","fields":{"p2":{"bytes":"610062"}}})", R"(\"p2\" holds a NUL)"},
      {R"({"name":"IND_PCSCF","fields":{"list1":["a","b\nc"]}})", R"(\"list1\" entry 2 holds a line feed)"},
      {R"({"name":"IND_PCSCF","fields":{"list1":["a\""]}})", R"(\"list1\" entry 1 holds a double quote)"},
      {R"({"type":7,"fields":{"text":"1\n2"}})", R"(\"text\" holds a line feed)"},
      {R"({"name":"CMD_IPSECATTACH","fields":{"p6":"id\",9"}})", R"(\"p6\" holds a double quote)"},
      {R"({"type":29,"fields":{"text":"1\r\n"}})", R"(\"text\" holds a carriage return)"},
      {R"({"name":"CMD_IMSCFG"})", "zu_msg_build refuses CMD_IMSCFG"},
      // The line the object stands for must be the line built.
      {R"({"name":"CMD_RESET","params":"1"})",
       R"(zu_msg_build writes another line than the one given","built":"zureset=")"},
      {R"({"name":"CMD_RESET","line":"zureset=1"})", R"(writes another line than the one given","built":"zureset=")"},
      {R"({"name":"RSP_IPSECATTACH","params":"fail"})",
       R"(the one given: RSP_IPSECATTACH always carries \"ok\"","built":"ipsecattach:ok")"},
      {R"({"name":"CMD_RESET","line":"zureset=","params":"1"})", R"(\"line\" is not the prefix followed by \"params\")"},
      {R"({"name":"CMD_RESET","params":5})", R"(\"params\" must be a string, a bytes object or null)"},
  };
  std::vector<std::string> args{"encode"};
  for (const Case &c : bad) args.push_back(c.input);
  args.push_back(R"({"name":"CMD_RESET"})");
  ToolRun run = run_tool(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "zureset=\n");
  std::vector<std::string> err = lines_of(run.err);
  ASSERT_EQ(err.size(), bad.size()) << run.err;
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_EQ(err[i].rfind("{\"line\":" + std::to_string(i + 1) + ",\"error\":", 0), 0u) << err[i];
    EXPECT_NE(err[i].find(bad[i].expected), std::string::npos) << "input: " << bad[i].input << "\n" << err[i];
    EXPECT_TRUE(err[i].ends_with(",\"input\":" + json_string(bad[i].input) + "}")) << err[i];
  }
}

TEST(ToolRoundTrip, DecodeThenEncodeGivesBackTheSampleTrace) {
  std::string trace = read_file(ZU_SAMPLE_TRACE);
  ASSERT_FALSE(trace.empty());
  ToolRun decoded = run_tool({"decode"}, trace);
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  ToolRun encoded = run_tool({"encode"}, decoded.out);
  EXPECT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out, trace);
}

// Every byte of a line comes back: texts that are not UTF-8 through the
// bytes form, control characters as JSON escapes them. params is the text
// as received, also where the parser cut its own copy (the list line).
TEST(ToolRoundTrip, EveryByteComesBack) {
  const std::vector<Case> lines = {
      {"zuwifiif=1,\"a\xff" "b\"", R"({"bytes":"312c2261ff6222"})"},
      {"zuwifiif=1,\"tab\tand\vvt\"", R"("1,\"tab\tand\u000bvt\"")"},
      {"+zuikedecryptadd:\x01\x1b[0m\x7f", "\"\\u0001\\u001b[0m\x7f\""},
      {"+zuikedecryptadd:\xc3\xa9\xf0\x9f\x93\xb6", "\"\xc3\xa9\xf0\x9f\x93\xb6\""},
      // Not UTF-8: an overlong form, a surrogate, above U+10FFFF, a lone
      // continuation byte, a sequence cut short.
      {"+zuikedecryptadd:\xc0\x80", R"({"bytes":"c080"})"},
      {"+zuikedecryptadd:\xed\xa0\x80", R"({"bytes":"eda080"})"},
      {"+zuikedecryptadd:\xf4\x90\x80\x80", R"({"bytes":"f4908080"})"},
      {"+zuikedecryptadd:a\x80", R"({"bytes":"6180"})"},
      {"+zuikedecryptadd:\xe2\x82", R"({"bytes":"e282"})"},
      {"+zupcscf:1,\"ims\",0,2,0,\"\xfe\",\"\t\"", R"({"bytes":"312c22696d73222c302c322c302c22fe222c220922"})"},
  };
  std::string input;
  for (const Case &c : lines) input += c.input + "\n";
  ToolRun decoded = run_tool({"decode"}, input);
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  std::vector<std::string> objects = lines_of(decoded.out);
  ASSERT_EQ(objects.size(), lines.size()) << decoded.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(objects[i].find(",\"params\":" + lines[i].expected + ",\"fields\":"), std::string::npos) << objects[i];
  }
  ToolRun encoded = run_tool({"encode"}, decoded.out);
  EXPECT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out, input);
}

// Lines that the builder writes in another form come back as an error
// object with the line it would write, never as that line.
TEST(ToolRoundTrip, LinesTheBuilderWritesOtherwiseAreRefused) {
  const std::vector<Case> lines = {
      {"ipsecattach:fail", "ipsecattach:ok"},
      {"zuwifien=3,7,5", "zuwifien=3,1,5"},
      {"zuwifi=1", R"(zuwifi=1,"","","","","")"},
      {R"(+zuattach:1,x,2,0,a,'b',"c",8,9)", R"(+zuattach:1,"x",2,0,"a","b","c",8,9)"},
      {"zureset=1", "zureset="},
  };
  std::string input;
  for (const Case &c : lines) input += c.input + "\n";
  ToolRun decoded = run_tool({"decode"}, input);
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  ToolRun encoded = run_tool({"encode"}, decoded.out);
  EXPECT_EQ(encoded.status, 1);
  EXPECT_EQ(encoded.out, "");
  std::vector<std::string> errors = lines_of(encoded.err);
  ASSERT_EQ(errors.size(), lines.size()) << encoded.err;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(errors[i].find("writes another line than the one given"), std::string::npos) << errors[i];
    EXPECT_NE(errors[i].find("\"built\":" + json_string(lines[i].expected) + ","), std::string::npos) << errors[i];
  }
}

// The builder cuts a line silently at the end of its buffer; the tool must
// give it room for any line.
TEST(ToolRoundTrip, LongLinesComeBackWhole) {
  std::string line = "zuwifissid=7,\"" + std::string(20000, 's') + "\"";
  ToolRun decoded = run_tool({"decode"}, line + "\n");
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  ToolRun encoded = run_tool({"encode"}, decoded.out);
  EXPECT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out, line + "\n");
}

TEST(ToolMask, PrintsTheReleaseBuildLogLine) {
  expect_table("mask", {
      {R"(zusimimsi=1,"abc")", R"([ZUA] zu_msg_sensitive_print: [zusimimsi=1,"***"](17))"},
      {"zusimimsi=1", R"([ZUA] zu_msg_sensitive_print: [zusimimsi=1,""](11))"},
      {R"(zunwstate=1,1,"abc","",0)", R"([ZUA] zu_msg_sensitive_print: [zunwstate=1,1,"***","***",0](24))"},
      {R"(+zupcscf:1,"ims",0,0,0)", R"([ZUA] zu_msg_sensitive_print: [+zupcscf:1,"ims",0,0,0,***](22))"},
      {R"(zuattach=1,"ims",3,"e",0,1,0,0)", R"([ZUA] zu_msg_sensitive_print: [zuattach=1,"ims",3,"e",0,1,0,0](30))"},
      // Cut as the print function cuts a log line.
      {"zuwifissid=7," + std::string(3000, 's'),
       ("[ZUA] zu_msg_sensitive_print: [zuwifissid=7," + std::string(3000, 's')).substr(0, ZU_LOG_LINE_MAX)},
  });
  ToolRun run = run_tool({"mask", "bogus"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(R"("error":"no known keyword")"), std::string::npos) << run.err;
}

TEST(ToolTypes, ListsEveryTypeWithItsFields) {
  ToolRun table = run_tool({"types"});
  EXPECT_EQ(table.status, 0);
  std::vector<std::string> rows = lines_of(table.out);
  ASSERT_EQ(rows.size(), 1u + 122u);
  EXPECT_EQ(rows[1 + 14], "  14  CMD_ATTACH               zuattach=             cmd_attach          "
                          "p1 u32, p2 text, p3 u32, p4 text, p5 u32, p6 u32, p7 u32, p8 u32");
  EXPECT_EQ(rows[1 + 35], "  35  CMD_SIMIMSI              zusimimsi=            cmd_emget           p1 u32, p2 text*");
  EXPECT_EQ(rows[1 + 11], "  11  IND_ATTACH               +zuattach:            ind_attach          "
                          "p1 u32, p2 text, p3 u32, p4 u32; "
                          "if p4 == 0: p5 text*, p6 text*, p7 text*, p8 u32, p9 u32; if p4 != 0: p5 u32, p6 i32");
  EXPECT_EQ(rows[1 + 65], "  65  RSP_ATTACH               zuattach:             ind_oos             "
                          "p1 u32, p2 text, p3 u32, p4 u32");
  EXPECT_EQ(rows[1 + 70], "  70  RSP_IPSECATTACH          ipsecattach:          -                   "
                          "- (the line carries \"ok\")");
  EXPECT_EQ(rows[1 + 117], " 117  INTERNAL_ATTACH_TO       INTERNAL_ATTACH_TO    int_attach_to       "
                           "p1 u32, p2 pointer, p3 u32 (internal: no protocol line)");

  ToolRun json = run_tool({"types", "--json"});
  EXPECT_EQ(json.status, 0);
  std::vector<std::string> objects = lines_of(json.out);
  ASSERT_EQ(objects.size(), 122u);
  for (size_t type = 0; type < objects.size(); ++type) {
    EXPECT_EQ(objects[type].rfind("{\"type\":" + std::to_string(type) + ",", 0), 0u) << objects[type];
  }
  EXPECT_EQ(objects[19], R"({"type":19,"name":"CMD_IPSECATTACH","kind":"command","prefix":"ipsecattach=",)"
                         R"("member":"cmd_ipsecattach","fields":[)"
                         R"({"name":"p1","kind":"u32","masked":false},{"name":"p2","kind":"u32","masked":false},)"
                         R"({"name":"p3","kind":"u32","masked":true},{"name":"p4","kind":"u32","masked":true},)"
                         R"({"name":"p5","kind":"text","masked":true},{"name":"p6","kind":"text","masked":true},)"
                         R"({"name":"p7","kind":"u32","masked":true}],"notes":[]})");
  EXPECT_NE(objects[12].find(R"({"name":"p9","kind":"u32","masked":false,"when":"p4 == 0"})"), std::string::npos);
  EXPECT_NE(objects[65].find(R"("member":"ind_oos")"), std::string::npos) << objects[65];
  EXPECT_NE(objects[64].find(R"("member":null)"), std::string::npos) << objects[64];
}

// The tool derives each type's enumerator from its prefix; every one must be
// the name msg.h gives the number.
TEST(ToolTypes, NamesAreTheEnumeratorsOfTheHeader) {
  std::map<std::string, uint32_t> header = header_enumerators(read_msg_header());
  ToolRun json = run_tool({"types", "--json"});
  ASSERT_EQ(json.status, 0);
  std::map<std::string, uint32_t> tool;
  std::regex object(R"re(^\{"type":([0-9]+),"name":"([A-Z0-9_]+)")re");
  for (const std::string &line : lines_of(json.out)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, object)) << line;
    tool[match[2]] = static_cast<uint32_t>(std::stoul(match[1]));
  }
  EXPECT_EQ(tool.size(), 122u);
  EXPECT_EQ(tool, header);
}

TEST(ToolCommandLine, HelpUsageErrorsAndExitStatus) {
  struct Usage {
    std::vector<std::string> args;
    int status;
    std::string out_start;
    std::string err_part;
    std::string out_part = "";
  };
  const std::vector<Usage> cases = {
      {{}, 2, "", "Usage: zu COMMAND"},
      {{"--help"}, 0, "Usage: zu COMMAND", "", "(--json: JSON Lines, one object per type)"},
      {{"--version"}, 0, "zu (libzu) " ZU_VERSION "\n", ""},
      {{"bogus"}, 2, "", "zu: unknown command 'bogus'"},
      {{"decode", "--bogus"}, 2, "", "zu decode: unknown option '--bogus'\nTry 'zu decode --help'."},
      {{"types", "14"}, 2, "", "zu types: unexpected argument '14'"},
      {{"demo", "--json"}, 2, "", "zu demo: unknown option '--json'"},
      {{"decode", "--help"}, 0, "Usage: zu decode", ""},
      {{"encode", "-h"}, 0, "Usage: zu encode", ""},
      {{"mask", "--help"}, 0, "Usage: zu mask", "", "cuts a log line at " + std::to_string(ZU_LOG_LINE_MAX) + " characters"},
      {{"types", "--help"}, 0, "Usage: zu types", ""},
      {{"demo", "--help"}, 0, "Usage: zu demo", ""},
      // After "--" everything is an operand.
      {{"decode", "--", "--help"}, 1, "", "no known keyword"},
  };
  for (const Usage &c : cases) {
    std::string name = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, c.status) << name;
    EXPECT_EQ(run.out.rfind(c.out_start, 0), 0u) << name << ": " << run.out;
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << name << ": " << run.err;
    EXPECT_NE(run.out.find(c.out_part), std::string::npos) << name << ": " << run.out;
  }
}

// Every command, writing into a full disk and into a pipe whose reader has
// gone: the first fails with a message and status 2, the second ends quietly.
TEST(ToolOutput, AFailedWriteEndsEveryCommand) {
  struct Run {
    std::vector<std::string> args;
    std::string input;
  };
  const std::vector<Run> runs = {
      {{"--help"}, ""},
      {{"--version"}, ""},
      {{"decode", "--help"}, ""},
      {{"decode"}, read_file(ZU_SAMPLE_TRACE)},
      {{"encode"}, R"({"name":"CMD_RESET"})"},
      {{"mask", "zureset="}, ""},
      {{"types"}, ""},
      {{"types", "--json"}, ""},
      {{"demo"}, ""},
      {{"log"}, read_file(ZU_SAMPLE_LOG)},
      {{"log", "--json"}, read_file(ZU_SAMPLE_LOG)},
      {{"log", "--summary"}, read_file(ZU_SAMPLE_LOG)},
  };
  for (const Run &r : runs) {
    std::string name = r.args[0] + (r.args.size() > 1 ? " " + r.args[1] : "");
    ToolRun full = run_tool(r.args, r.input, Stdout::kFull);
    EXPECT_EQ(full.status, 2) << name;
    EXPECT_EQ(full.err.rfind("zu: cannot write to standard output: ", 0), 0u) << name << ": " << full.err;
    EXPECT_EQ(lines_of(full.err).size(), 1u) << name << ": " << full.err;
    ToolRun closed = run_tool(r.args, r.input, Stdout::kClosedPipe);
    EXPECT_EQ(closed.status, 0) << name;
    EXPECT_EQ(closed.err, "") << name;
  }
}

// As zu decode big.txt | head -n 1: the reader stops, and so does zu.
TEST(ToolOutput, AReaderThatStopsEndsTheCommandQuietly) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "zureset=\n";
  ToolRun run = run_tool({"decode"}, input, Stdout::kFirstLine);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, R"({"type":64,"name":"CMD_RESET","kind":"command","prefix":"zureset=","params":"","fields":{}})"
                     "\n");
}

// The commands that read protocol lines or JSON objects through the one
// line reader, each with a line it takes.
struct LineCommand {
  std::string name;
  std::string line;
};
const std::vector<LineCommand> kLineCommands = {
    {"decode", "zureset="}, {"encode", R"({"name":"CMD_RESET"})"}, {"mask", "zureset="}};

// kib, or 0 where a limit on the tool's address space does not work: the
// sanitizers reserve terabytes of it up front, and an emulator keeps the
// limit to itself.
size_t address_limit_kib(size_t kib) {
#ifdef ZU_SANITIZED
  (void)kib;
  return 0;
#else
  return address_limit_ignored() ? 0 : kib;
#endif
}

// The most resident memory a child may show when the tool's own stays
// within extra_kib: ru_maxrss counts the test program's until the exec.
// Under an emulator the peak is the emulator's, so any is taken.
long peak_bound_kib(long extra_kib) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return address_limit_ignored() ? LONG_MAX : usage.ru_maxrss + extra_kib;
}

TEST(ToolInput, AFailedReadIsToldNotTakenForTheEnd) {
  struct Source {
    std::string path;
    int flags;
    std::string reason;
  };
  const std::vector<Source> sources = {{"/", O_RDONLY, "Is a directory"},
                                       {"/dev/null", O_WRONLY, "Bad file descriptor"}};
  for (const LineCommand &command : kLineCommands) {
    for (const Source &source : sources) {
      ToolSetup setup;
      setup.stdin_path = source.path;
      setup.stdin_flags = source.flags;
      ToolRun run = run_tool({command.name}, setup);
      EXPECT_EQ(run.status, 1) << command.name << " < " << source.path;
      EXPECT_EQ(run.out, "") << command.name << " < " << source.path;
      EXPECT_EQ(run.err, "zu: cannot read standard input: " + source.reason + "\n") << command.name;
    }
  }
}

// A line far longer than memory allows is reported with its number and
// skipped, the lines around it are handled, and memory stays flat: 96 MiB
// of one letter, then 96 MiB of NULs without a line feed, as /dev/zero
// gives, under a limit of 64 MiB where one applies, and within 32 MiB of
// resident memory.
TEST(ToolInput, ALineTooLongIsSkippedInFlatMemory) {
  constexpr size_t kHuge = size_t{96} << 20;
  const std::string reason =
      R"x({"line":2,"error":"the line is longer than 65535 bytes: skipped (input: its first 64 bytes)","input":")x";
  std::string nuls;
  for (int i = 0; i < 64; ++i) nuls += "\\u0000";
  for (const LineCommand &command : kLineCommands) {
    std::string expected = run_tool({command.name, command.line}).out;
    ASSERT_FALSE(expected.empty()) << command.name;
    ToolSetup setup;
    setup.pieces = {{command.line + "\n"}, {"x", kHuge}, {"\n" + command.line + "\n"}};
    setup.address_space_kib = address_limit_kib(64 << 10);
    ToolRun run = run_tool({command.name}, setup);
    EXPECT_EQ(run.status, 1) << command.name;
    EXPECT_EQ(run.out, expected + expected) << command.name;
    EXPECT_EQ(run.err, reason + std::string(64, 'x') + "\"}\n") << command.name;
    EXPECT_LT(run.peak_kib, peak_bound_kib(32 << 10)) << command.name;

    setup.pieces = {{command.line + "\n"}, {std::string(1, '\0'), kHuge}};
    run = run_tool({command.name}, setup);
    EXPECT_EQ(run.status, 1) << command.name;
    EXPECT_EQ(run.out, expected) << command.name;
    EXPECT_EQ(run.err, reason + nuls + "\"}\n") << command.name;
    EXPECT_LT(run.peak_kib, peak_bound_kib(32 << 10)) << command.name;
  }
}

// 65535 bytes besides the line end make a line; one more does not, whether
// the line ends in LF, in CR LF or with the input, or is an operand.
TEST(ToolInput, TheLineBoundIsExact) {
  const std::string prefix = "+zuikedecryptadd:";
  auto line = [&](size_t length) { return prefix + std::string(length - prefix.size(), 'a'); };
  const std::string too_long = R"(,"error":"the line is longer than 65535 bytes)";
  struct Bound {
    size_t length;
    std::string end;
    bool taken;
  };
  const std::vector<Bound> bounds = {
      {65535, "\n", true},  {65535, "\r\n", true},  {65535, "", true},
      {65536, "\n", false}, {65536, "\r\n", false}, {65536, "", false},
  };
  for (const Bound &bound : bounds) {
    const std::string name = std::to_string(bound.length) + " bytes ended by " +
                             (bound.end.empty() ? std::string("the input") : bound.end == "\n" ? "LF" : "CR LF");
    // Between two short lines, so that the buffer holds it wherever it starts.
    ToolRun run = run_tool({"decode"}, "zureset=\n" + line(bound.length) + bound.end + (bound.end.empty() ? "" : "zureset=\n"));
    EXPECT_EQ(run.status, bound.taken ? 0 : 1) << name;
    EXPECT_EQ(lines_of(run.out).size(), (bound.taken ? 1u : 0u) + (bound.end.empty() ? 1u : 2u)) << name;
    EXPECT_EQ(run.err.rfind(R"({"line":2)" + too_long, 0), bound.taken ? std::string::npos : 0u) << name << run.err;
    if (bound.end.empty()) {  // as an operand, followed by one that is taken
      run = run_tool({"decode", line(bound.length), "zureset="});
      EXPECT_EQ(run.status, bound.taken ? 0 : 1) << name;
      EXPECT_EQ(lines_of(run.out).size(), bound.taken ? 2u : 1u) << name;
      EXPECT_EQ(run.err.rfind(R"({"line":1)" + too_long, 0), bound.taken ? std::string::npos : 0u) << name << run.err;
    }
  }
}

// Each line's output is written before the command waits for more input:
// the pipe stays open while the test waits for the line.
TEST(ToolInput, EachLinesOutputComesBeforeMoreInput) {
  for (const LineCommand &command : kLineCommands) {
    const std::vector<std::string> expected = lines_of(run_tool({command.name, command.line}).out);
    ASSERT_EQ(expected.size(), 1u) << command.name;
    LiveRun live({command.name});
    ASSERT_TRUE(live.started());
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(live.write_text(command.line + "\n"));
      EXPECT_EQ(live.next_line(), expected[0]) << command.name;
    }
    live.close_input();
    std::string rest;
    EXPECT_EQ(live.wait_for_exit(rest), 0) << command.name;
    EXPECT_EQ(rest, "") << command.name;
  }
}

// Standard output and standard error on one file, as 2>&1 gives: the error
// objects come between the records, in the order of the lines.
TEST(ToolOutput, RecordsAndErrorObjectsStayInInputOrder) {
  for (const LineCommand &command : kLineCommands) {
    const std::string record = run_tool({command.name, command.line}).out;
    ToolRun piped = run_tool({command.name}, command.line + "\nbogus\n" + command.line + "\n", Stdout::kCapturedWithErr);
    ToolRun operands = run_tool({command.name, command.line, "bogus", command.line}, "", Stdout::kCapturedWithErr);
    for (const ToolRun &run : {piped, operands}) {
      EXPECT_EQ(run.status, 1) << command.name;
      std::vector<std::string> lines = lines_of(run.out);
      ASSERT_EQ(lines.size(), 3u) << command.name << ": " << run.out;
      EXPECT_EQ(lines[0] + "\n", record) << command.name;
      EXPECT_EQ(lines[1].rfind(R"({"line":2,"error":)", 0), 0u) << command.name << ": " << lines[1];
      EXPECT_EQ(lines[2] + "\n", record) << command.name;
    }
  }
}

// Memory runs out wherever a limit on the address space falls, from the
// first limit at which the program starts (what the libraries it links do
// before main is theirs) to the end of its work on two long lines: each run
// either does all its work or says why it did not, and never dies of a
// signal. Some limit falls inside the tool's own work, which ends with its
// own message.
TEST(ToolInput, RunningOutOfMemoryIsNeverSilent) {
  if (address_limit_kib(1) == 0) GTEST_SKIP() << "no limit on the address space applies here";
  const std::vector<LineCommand> commands = {
      {"decode", R"(zuattach=1,"ims",3,")" + std::string(60000, 'e') + R"(",0,1,0,0)"},
      {"encode", R"({"name":"CMD_ATTACH","fields":{"p2":")" + std::string(60000, 'e') + R"("}})"},
      {"mask", "zusimimsi=1,\"" + std::string(60000, 'e') + "\""},
  };
  for (const LineCommand &command : commands) {
    std::string input = command.line + "\n" + command.line + "\n";
    std::string expected = run_tool({command.name}, input).out;
    ASSERT_EQ(lines_of(expected).size(), 2u) << command.name;
    // The smallest limit, within 64 KiB, at which the program starts.
    size_t low = 1 << 10, high = 64 << 10;
    while (high - low > 64) {
      size_t middle = (low + high) / 2;
      ToolSetup limited;
      limited.address_space_kib = middle;
      bool starts = run_tool({"--version"}, limited).status == 0;
      (starts ? high : low) = middle;
    }
    bool own_message = false;
    bool done = false;
    for (size_t limit = high; !done && limit < high + (16 << 10); limit += 16) {
      ToolSetup limited;
      limited.pieces = {{input}};
      limited.address_space_kib = limit;
      ToolRun run = run_tool({command.name}, limited);
      std::string name = command.name + " under " + std::to_string(limit) + " KiB";
      ASSERT_NE(run.status, -1) << name;
      done = run.status == 0;
      if (done) {
        EXPECT_EQ(run.out, expected) << name;
        EXPECT_EQ(run.err, "") << name;
      } else {
        EXPECT_NE(run.err, "") << name;
        EXPECT_TRUE(expected.starts_with(run.out)) << name;
      }
      own_message = own_message || run.err == "zu: out of memory\n";
    }
    EXPECT_TRUE(done) << command.name;
    EXPECT_TRUE(own_message) << command.name;
  }
}

// A write that fails deep in a long run, where the reader, the JSON parser
// and the log reader make calls of their own between two writes: the
// message gives the failed write's own reason.
TEST(ToolOutput, AFailedWriteDeepInARunGivesItsOwnReason) {
  struct Run {
    std::vector<std::string> args;
    Piece input;
  };
  const std::vector<Run> runs = {
      {{"decode"}, {"zuattach=1,\"ims\",3,\"e\",0,1,0,0\n", 50000}},
      {{"encode"}, {R"({"type":64,"fields":{}})" "\n", 50000}},
      {{"mask"}, {"zusimimsi=1,\"abc\"\n", 50000}},
      {{"log", "--json"}, {read_file(ZU_SAMPLE_LOG), 200}},
  };
  for (const Run &r : runs) {
    ToolSetup setup;
    setup.pieces = {r.input};
    ToolRun full = run_tool(r.args, setup, Stdout::kFull);
    EXPECT_EQ(full.status, 2) << r.args[0];
    EXPECT_EQ(full.err, "zu: cannot write to standard output: No space left on device\n") << r.args[0];
    ToolRun first = run_tool(r.args, setup, Stdout::kFirstLine);
    EXPECT_EQ(first.status, 0) << r.args[0];
    EXPECT_EQ(first.err, "") << r.args[0];
    EXPECT_EQ(lines_of(first.out).size(), 1u) << r.args[0];
  }
}

// Whether page holds the lines of text one after another, each indented
// alike; empty lines stay empty.
bool holds_block(const std::vector<std::string> &page, const std::vector<std::string> &text) {
  for (size_t start = 0; start + text.size() <= page.size(); ++start) {
    const std::string &first = page[start];
    if (!first.ends_with(text[0])) continue;
    std::string indent = first.substr(0, first.size() - text[0].size());
    if (indent.find_first_not_of(' ') != std::string::npos) continue;
    bool all = true;
    for (size_t i = 0; i < text.size() && all; ++i) {
      all = page[start + i] == (text[i].empty() ? "" : indent + text[i]);
    }
    if (all) return true;
  }
  return false;
}

// The man page, rendered as man renders it, holds "zu --help" and the help
// of every command it lists, line for line.
TEST(ToolManPage, HoldsEveryHelpText) {
  ToolRun page = run_program("groff", {"-man", "-Tascii", "-P-cbou", ZU_MAN_PAGE});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.err, "");
  std::vector<std::string> rendered = lines_of(page.out);

  std::string tool_help = run_tool({"--help"}).out;
  std::vector<std::string> helps{tool_help};
  std::vector<std::string> help_lines = lines_of(tool_help);
  auto command = std::find(help_lines.begin(), help_lines.end(), "Commands:");
  ASSERT_NE(command, help_lines.end()) << tool_help;
  for (++command; command != help_lines.end() && !command->empty(); ++command) {
    std::string name = command->substr(2, command->find(' ', 2) - 2);
    ToolRun help = run_tool({name, "--help"});
    ASSERT_EQ(help.status, 0) << name;
    helps.push_back(help.out);
  }
  EXPECT_GT(helps.size(), 1u);
  for (const std::string &help : helps) EXPECT_TRUE(holds_block(rendered, lines_of(help))) << help;
}

TEST(ToolDemo, RunsTheExchangeOnBothBuilds) {
  ToolRun run = run_tool({"demo"}, "", Stdout::kCapturedWithErr);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("The exchange went through on both builds."), std::string::npos) << run.out;
  size_t release = run.out.find("== release");
  ASSERT_NE(release, std::string::npos) << run.out;
  std::string first = run.out.substr(0, release);
  std::string second = run.out.substr(release);
  // Not a release build: the daemons log the lines whole, and the socket
  // layer logs the raw data.
  EXPECT_NE(first.find("Data:[ipsecattach=1,0,3,0,"), std::string::npos) << first;
  // A release build: the command is masked, and no raw data is logged.
  EXPECT_NE(second.find("zu_msg_sensitive_print: [ipsecattach=1,0,***]"), std::string::npos) << second;
  for (const std::string &line : lines_of(second)) {
    if (line.find(ZU_LOG_TAG) == std::string::npos) continue;
    EXPECT_EQ(line.find("Data:["), std::string::npos) << line;
    EXPECT_EQ(line.find("@nai."), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace zu::test
