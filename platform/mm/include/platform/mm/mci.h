// Multimedia command strings: sound files opened under an alias, played (once or repeating),
// stopped, asked for their length, position and mode, and closed. The stand-in parses each command
// itself and plays WAV files through the wave output; nothing is ever handed to a shell. Words are
// separated by blanks; a word in double quotes keeps its blanks and ends at the next double quote.
// Each keyword may appear once per command, so a file name that carries quotes can never add or
// replace words such as the alias.
//
//   open <file> [type <device type>] [alias <name>]   (without alias the file is the name)
//   play <name> [repeat]
//   stop <name>
//   close <name>
//   status <name> length|position|mode               (milliseconds; mode "playing" or "stopped")
//
// Commands and keywords are compared without regard to case, and so are names.
#pragma once

#include "platform/win32/types.h"

typedef DWORD MCIERROR;
typedef struct HWND__* HWND;

#define MCIERR_BASE 256
#define MCIERR_UNRECOGNIZED_KEYWORD (MCIERR_BASE + 3)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_CANNOT_LOAD_DRIVER (MCIERR_BASE + 10)
#define MCIERR_MISSING_PARAMETER (MCIERR_BASE + 17)
#define MCIERR_FILE_NOT_FOUND (MCIERR_BASE + 19)
#define MCIERR_PARAM_OVERFLOW (MCIERR_BASE + 20)
#define MCIERR_DUPLICATE_ALIAS (MCIERR_BASE + 33)
#define MCIERR_NO_CLOSING_QUOTE (MCIERR_BASE + 38)
#define MCIERR_DUPLICATE_FLAGS (MCIERR_BASE + 39)
#define MCIERR_INVALID_FILE (MCIERR_BASE + 40)

// Runs the command; 0 on success. A status answer is written into returnString as decimal text or a
// word (MCIERR_PARAM_OVERFLOW when it does not fit); other commands leave it empty. The window
// argument is not used.
MCIERROR mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND callback);
#define mciSendString mciSendStringA
