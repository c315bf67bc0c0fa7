// What the start-up and the scripted runs need of the login besides its dialog.
#pragma once

// With automatic start: whether the recent login asks the dialog to log in by itself.
bool ShellAutoLoginWanted();
// Checks the account with the user manager and, when accepted, completes the login as the dialog
// does (current user, unlock, log entry). The user id, or a negative LoginResult.
int ShellCheckLogin(const char* name, const char* password);
