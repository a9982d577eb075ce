// Library lines of one capture as logcat shows them, for the tests of zu
// log's inputs, and the files they are written to.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace zu::test {

// A socket message whose traffic line and data line may go to two files.
constexpr const char *kTraffic =
    "03-14 09:26:53.072 24971 24971 I [duri_va]: [SKT][PS2:1] Tx to socket[zu_ipsec]-fd:6, len:15\n";
constexpr const char *kData = "03-14 09:26:53.072 24971 24971 I [duri_va]: [SKT][PS2:1] Data:[ipsecattach:ok]\n";
constexpr const char *kModem =
    "03-14 09:26:53.015 24970 24970 I [duri_va]: [MDLK][PS1:1] zu_mdlk_write end, ret:14, buf:[zusimimsi:1,0](14)\n";
constexpr const char *kOther = "03-14 09:26:53.000  1000  1000 I ActivityManager: Start something\n";

// Writes text to path, making its folder.
inline void write_file(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zu::test
