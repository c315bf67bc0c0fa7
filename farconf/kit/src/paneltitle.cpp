#include "farconf/kit/paneltitle.h"

namespace farconf {

void CPanelTitle::PreSubclassWindow() {
    // Both lines in the default GUI font: a font of its own of the stock font's description, so
    // that the members' destruction never deletes a stock object.
    LOGFONT lf{};
    ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    m_fontTitle.CreateFontIndirect(&lf);
    m_fontSecond.CreateFontIndirect(&lf);
    CStatic::PreSubclassWindow();
}

} // namespace farconf
