# Prints the instance's state that the standalone wrapper saved in its
# settings file ("filterState"), as XML text; exits with 1 when the file holds
# none. The value is the framework's base64 (the data's size, a dot, then six
# bits a character of the data read as one little-endian bit string) of its
# binary XML block (a magic number, the text's length, the text, a zero byte).
#
#   awk -f saved-state.awk SETTINGS_FILE
BEGIN { alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" }
/name="filterState"/ {
    if (!match($0, /val="[0-9]+\.[^"]*"/)) exit 1
    value = substr($0, RSTART + 5, RLENGTH - 6)
    dot = index(value, ".")
    size = substr(value, 1, dot - 1) + 0
    chars = substr(value, dot + 1)
    bits = 0; count = 0; n = 0
    for (i = 1; i <= length(chars) && n < size; i++) {
        bits += (index(alphabet, substr(chars, i, 1)) - 1) * 2 ^ count
        count += 6
        while (count >= 8 && n < size) {
            byte = bits % 256; bits = int(bits / 256); count -= 8; n++
            if (n > 8) { if (byte == 0) { found = 1; exit 0 } text = text sprintf("%c", byte) }
        }
    }
    found = 1
    exit 0
}
END { if (!found) exit 1; print text }
