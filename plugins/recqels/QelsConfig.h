// The plug-in's one setting: the audio type, read from config.ini beside the library at load time.
#pragma once

#include <string>

// Parses config.ini text: key=value lines, "AudioType" (case ignored) a decimal number; 0 when
// the key is absent or its value is not a number.
int ParseQelsAudioType(const std::string& strText);
// Reads the file read-only; 0 when it is missing or unreadable.
int ReadQelsAudioTypeFile(const std::string& strPath);

// The process-wide audio type (0 by default) that new readers take.
int GetQelsAudioType();
void SetQelsAudioType(int nType);
