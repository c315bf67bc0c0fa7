// libFuzzer target: any text as a script, with procedures like the pages' and a small step budget.
#include "webs_internal.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int pool = webs::bopen(nullptr, webs::B_SERVER_MEM, webs::B_USE_MALLOC); // as the server
    (void)pool;
    std::string output;
    ej::ProcedureTable procedures;
    procedures.Define("show", [&](int, void*, std::vector<std::string>& argv) {
        for (const std::string& a : argv) {
            output += a;
        }
        return output.size() > 100000 ? -1 : 0;
    });
    procedures.Define("fail", [](int, void*, std::vector<std::string>&) { return -1; });
    webs::VarTable globals;
    globals.Set("REMOTE_ADDR", "127.0.0.1", true);
    const int eid = ej::OpenEngine(&globals, &procedures);
    ej::SetStepBudget(eid, 5000);
    std::string error;
    const std::string script(reinterpret_cast<const char*>(data), size);
    (void)ej::Eval(eid, script, &error);
    (void)ej::Eval(eid, script, nullptr); // a second block on the same page
    ej::CloseEngine(eid);
    return 0;
}
