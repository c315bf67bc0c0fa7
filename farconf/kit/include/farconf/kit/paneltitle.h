// The caption band at the top of each configuration page: a title line and a description line on a
// light grey band, both in the default GUI font and the same colour. The band is the station's
// panel title (the same drawing and placement of the lines) with the remote client's font.
#pragma once

#include "ui/statuswnds.h"

namespace farconf {

class CPanelTitle : public ::CPanelTitle {
protected:
    void PreSubclassWindow() override;
};

} // namespace farconf
