/*
 * Off-screen drawing surface: the constructor selects a bitmap of the rectangle's size, and the
 * destructor copies it to the target DC, which must therefore outlive this object.
 */
#include "ui/memdc.h"

#include "ui/toolkit.h"

#include <new>

CMemDCBase::CMemDCBase(CDC* pDC, const RECT& rect, LPCSTR traceName) : m_pDC(pDC), m_rect(rect) {
    CreateCompatibleDC(pDC);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return; // an empty rectangle draws and copies nothing
    m_bitmap = new (std::nothrow) CBitmap;
    if (!m_bitmap) {
        ToolkitTrace(CString(traceName) + " new m_bitmap Failed !");
        return;
    }
    m_bitmap->CreateCompatibleBitmap(pDC, width, height);
    m_oldBitmap = SelectObject(static_cast<CGdiObject*>(m_bitmap));
}

CMemDCBase::~CMemDCBase() {
    if (!m_bitmap)
        return;
    m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, this, 0, 0,
                  SRCCOPY);
    // GDI does not delete a bitmap that is still selected, so the old one goes back first.
    SelectObject(m_oldBitmap);
    m_bitmap->DeleteObject();
    delete m_bitmap;
}
