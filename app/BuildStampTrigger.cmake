# Writes a header whose text changes on every build, so that the file using the
# compiler's build date and time is compiled again each time.
string(TIMESTAMP now "%Y-%m-%d %H:%M:%S")
file(WRITE "${OUT}" "#pragma once\n// ${now}\n")
