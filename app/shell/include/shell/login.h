// The login the start-up and the lock use: a user name and a password checked by the user manager;
// the accepted account becomes the current user and the station is unlocked.
#pragma once

#include "mfc/mfc.h"

// Modal; IDOK after a successful login, IDCANCEL when the user leaves.
int ShellLogin(CWnd* parent);
// With automatic start: whether the recent login asks the dialog to log in by itself.
bool ShellAutoLoginWanted();
// Checks the account and, when accepted, makes it the current user and clears the lock; the
// user manager's result (the user id, or a negative LoginResult).
int ShellCheckLogin(const char* name, const char* password);
