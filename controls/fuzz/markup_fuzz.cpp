// Fuzz target of the markup reader: any bytes are loaded, walked and read, and an element is
// written into the result, without a crash or a read outside the text.
#include "controls/shared/markup.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ctl::MarkupDocument doc;
    doc.Load(text.c_str());
    doc.IsWellFormed();
    // Walk the whole tree depth first, reading every element's text.
    int steps = 0;
    while (steps++ < 10000) {
        if (doc.FindChildElement()) {
            doc.ChildElementText();
            doc.EnterElement();
            continue;
        }
        doc.ElementText();
        if (doc.FindElement())
            continue;
        if (!doc.LeaveElement())
            break;
    }
    doc.ResetCursor();
    if (doc.FindElement() && doc.AppendChildElement("X", "a<b&c"))
        doc.ChildElementText();
    doc.AppendElement("Y", "");
    ctl::MarkupDocument again;
    again.Load(doc.Text().c_str());
    return 0;
}
