// The same daemon step as daemon.c, in C++: zu::msg_ptr releases the records.
#include <cstdio>
#include <cstring>
#include <zu/zu.hpp>

int main(int argc, char **argv) {
  const char *line = argc > 1 ? argv[1] : "zuattach=1,\"ims\",3,\"epdg.example.net\",0,1,0,0";
  zu::msg_ptr request(zu_msg_parse(line));
  if (!request || request->type != CMD_ATTACH) {
    std::fprintf(stderr, "not a CMD_ATTACH line: %s\n", line);
    return 1;
  }
  if (!zu_msg_sensitive_print(request.get(), line)) {
    ZU_LOG(1, ZU_LOG_INFO, "[ZUA]", 1, "from modem: [%s](%d)", line, static_cast<int>(std::strlen(line)));
  }

  zu::msg_ptr answer(zu_msg_create(RSP_ATTACH));
  if (!answer) return 1;
  answer->body.ind_oos.p1 = request->body.cmd_attach.p1;
  answer->body.ind_oos.p2 = request->body.cmd_attach.p2;  // points into request's params
  answer->body.ind_oos.p3 = request->body.cmd_attach.p3;
  answer->body.ind_oos.p4 = 0;
  char out[256];
  if (!zu_msg_build(answer.get(), out, sizeof out)) return 1;  // a text the line cannot carry
  std::puts(out);
  return 0;
}
