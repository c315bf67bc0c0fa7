// create-db [path]: creates a fresh, encrypted "sys.mdb" with every table, keyed with the database
// password setting. Without a path it creates "sys.mdb" in the program folder. An existing file is
// never overwritten.
#include "db/pool.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : win32::ProgramFolder() + "/sys.mdb";
    std::string error;
    if (!CreateDatabase(path, DbPassword(), &error)) {
        fprintf(stderr, "create-db: %s\n", error.c_str());
        return 1;
    }
    printf("create-db: created %s\n", path.c_str());
    return 0;
}
