// An application whose message boxes are recorded, not shown: the dialogs under test reach it
// through AfxMessageBox. Each box takes the next of `answers`, then `answer`.
#pragma once

#include "platform/mfc/app.h"

#include <string>
#include <vector>

namespace tavo::test {

class CBoxApp : public CWinApp {
public:
    std::vector<std::string> boxes;
    std::vector<int> answers;
    int answer = IDOK;
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override {
        boxes.push_back(prompt);
        if (answers.empty())
            return answer;
        const int next = answers.front();
        answers.erase(answers.begin());
        return next;
    }
};

// The recording application of the test program, with no boxes and no answers queued. Boxes reach
// the application made last, so every fixture of a program uses this one.
inline CBoxApp& FreshBoxApp() {
    static CBoxApp* app = new CBoxApp;
    app->boxes.clear();
    app->answers.clear();
    app->answer = IDOK;
    return *app;
}

} // namespace tavo::test
