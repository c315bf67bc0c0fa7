// What the configuration centre asks of its pages.
#pragma once

#include "ui/statuswnds.h"

#include <initializer_list>

// What the centre asks of a page that can be left with unsaved changes.
class CCfgLeavePage {
public:
    virtual ~CCfgLeavePage() = default;
    // 1 when the page's controls differ from the stored settings.
    virtual int HasChanges() = 0;
    // -1 controls unreadable, 0 refused (the page told the operator), 1 saved.
    virtual int SavePage() = 0;
    // Drops the edits: the controls show the stored settings again.
    virtual void DiscardPage() = 0;
};

// Stretches a page's title panel over the page's width.
void StretchPageTitle(CWnd* page, CPanelTitle& title, int width);

// Lets a page's list fill the page (cx x cy) with its buttons in a row under its right end; the
// buttons are given from the right.
void PlaceListAndButtons(CWnd* page, CWnd& list, std::initializer_list<CWnd*> buttonsFromRight, int cx,
                         int cy, int gap);
