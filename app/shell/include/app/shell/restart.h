// The program's restart ("Restart now?"): the ending program starts itself again with the same
// arguments, and the new process waits until the old one has ended, so that it finds the
// single-instance mutex, the ports, the database and the record store released.
#pragma once

// The ending program: starts the new process, telling it which process to wait for. False (with a
// line on the console) when it could not be started.
bool StartProgramAgain();

// The starting program: when it was started by StartProgramAgain, waits (bounded) until the process
// that started it has ended. Programs it starts later do not inherit the wait.
void WaitForEndedProgram();
