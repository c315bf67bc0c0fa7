// The one application object of the test program, whose message boxes are recorded. The framework
// talks to the application constructed last, so every fixture of the program shares this one:
// a fixture's own object would stop seeing the boxes once another fixture had made its own.
#pragma once

#include "tests/support/box_app.h"

inline tavo::test::CBoxApp* SharedBoxApp() {
    static auto* app = new tavo::test::CBoxApp;
    app->boxes.clear();
    app->answers.clear();
    app->answer = IDOK;
    return app;
}
