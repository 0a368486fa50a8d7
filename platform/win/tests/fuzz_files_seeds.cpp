// Seeds of the INI and registry fuzzer: an INI file written through the profile calls (the
// programs' own settings sections), and a registry file as the card library reads it.
#include <testsupport/fuzz_seeds.h>

#include <win/win.h>

#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    const std::string ini = corpus.folder() + "/settings.ini";
    std::remove(ini.c_str());
    const char* entries[][3] = {
        {"system", "DeskWidth", "1024"}, {"system", "DeskHeight", "768"}, {"video", "viBrightness", "128"},
        {"video", "viContrast", "64"},   {"audio", "AudioInGain", "3"},   {"DVRInfo", "User", "admin"},
        {"DVRInfo", "Password", "MTIzNDU="}};
    for (const auto& e : entries) WritePrivateProfileString(e[0], e[1], e[2], ini.c_str());
    WritePrivateProfileString("video", "viContrast", nullptr, ini.c_str());  // a key taken out again
    std::ifstream written(ini, std::ios::binary);
    if (!written) std::exit(1);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    written.close();
    std::remove(ini.c_str());
    corpus.add("settings.ini", text);
    corpus.add("registry.txt",
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PhilipsSemiconductors\\TriMedia\\TMMan]\n"
               "\"DisableDialogBox\"=dword:00000001\n"
               "\"DefaultEndianness\"=dword:00000002\n"
               "@=\"default\"\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PhilipsSemiconductors\\TriMedia\\TMMan\\Device0]\n"
               "\"~MHz\"=dword:00000BB8\n"
               "\"Title\"=\"say \\\"hi\\\" C:\\\\x\"\n");
  });
}
