// A small program for the diskette tools' tests: at every key it writes a
// file named for the key onto A: and prints what the key did and what A:
// then holds, so a test sees which diskette each key met.
#include <iostream>
#include <string>

#include "virn/platform/program_main.h"

int main(int argc, char** argv) {
  const virn::ProgramInfo info{"disk-probe", "usage: disk-probe (keys from VIRN_KEYS)"};
  return virn::run_program(argc, argv, info, [](virn::Machine& m, const std::string&) {
    virn::Dos& dos = m.dos();
    for (;;) {
      const char key = char(m.keys().wait_key() & 0xFF);
      const std::string name = std::string("A:\\KEY") + key + ".TXT";
      int h = -1;
      int rc = dos.create(name, 0, &h);
      if (rc == 0) {
        uint32_t put = 0;
        rc = dos.write(h, &key, 1, &put);
        dos.close(h);
      }
      std::cout << "key " << key << ": " << (rc ? "error " + std::to_string(rc) : std::string("wrote"))
                << "; A:";
      for (const std::string& name : dos.find_names("A:\\*.*", virn::dos_attr::kDirectory))
        std::cout << " " << name;
      std::cout << std::endl;
    }
    return 0;
  });
}
