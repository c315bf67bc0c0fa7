// A black window that a Vidmesh instance draws its picture into.
#pragma once

#include "platform/mfc/mfc.h"

namespace ctl {

class CVideoWnd : public CWnd {
public:
    // A visible child window filling `rect` of the parent.
    BOOL CreateIn(CWnd* parent, const RECT& rect, UINT id);

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

} // namespace ctl
