// Off-screen device contexts for flicker-free painting: draw into the object in memory coordinates
// (origin at the target rectangle's top-left corner); the destructor copies the picture to the
// target in one blit.
#pragma once

#include "platform/mfc/mfc.h"

class CMemDCBase : public CDC {
public:
    CMemDCBase(const CMemDCBase&) = delete;
    CMemDCBase& operator=(const CMemDCBase&) = delete;
    ~CMemDCBase() override;

    BOOL HasBitmap() const { return m_bitmap != nullptr; }

protected:
    CMemDCBase(CDC* pDC, const RECT& rect, LPCSTR traceName);

private:
    CBitmap* m_bitmap = nullptr;
    CGdiObject* m_oldBitmap = nullptr;
    CDC* m_pDC = nullptr;
    RECT m_rect{};
};

class CMemDC : public CMemDCBase {
public:
    CMemDC(CDC* pDC, const RECT& rect) : CMemDCBase(pDC, rect, "CMemDC") {}
};

class CMemDCEX : public CMemDCBase {
public:
    CMemDCEX(CDC* pDC, const RECT& rect) : CMemDCBase(pDC, rect, "CMemDCEX") {}
};
