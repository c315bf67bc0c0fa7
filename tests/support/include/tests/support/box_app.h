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

} // namespace tavo::test
