#pragma once
// Exit statuses of every quorvis-cli command.

enum TCliExit : int {
    kCliExitOk = 0,
    kCliExitFailure = 1,    // the command ran but did not succeed (nothing found, no confirmation, ...)
    kCliExitUsage = 2,      // bad arguments
    kCliExitTimeout = 3,    // "Sensor response interval exceeded"
    kCliExitPort = 4,       // the port cannot be opened, or stopped working during the command
    kCliExitInvalid = 5,    // params write: a value failed the parameter checks
    kCliExitRecording = 6,  // recording: the file cannot be read as a recording
};
