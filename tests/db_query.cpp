// Prints the rows of one query on a station's "sys.mdb", one line a row, columns separated by tabs,
// so that end-to-end scripts can check what a program stored.
// usage: db-query <sys.mdb> <select statement>
#include "db/pool.h"

#include "platform/ado/ado.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: db-query <sys.mdb> <select statement>\n");
        return 2;
    }
    try {
        ado::Connection c;
        c.Open(argv[1], DbPassword());
        auto rs = c.Execute(argv[2]);
        for (; rs && !rs->IsEOF(); rs->MoveNext()) {
            for (long i = 0; i < rs->GetFieldCount(); ++i)
                std::printf("%s%s", i ? "\t" : "", rs->GetCollect(int(i)).AsText().c_str());
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "db-query: %s\n", e.what());
        return 1;
    }
    return 0;
}
