# Writes a device log of LINES lines (threadtime), one library line in five:
# the library lines of a sample capture in turn, between lines of other
# tags as a phone logs them. Usage: awk -v lines=N -f log_capture.awk SAMPLE
/\[duri_va\]: / { library[n++] = $0 }
END {
  split("WifiStateMachine ConnectivityService ImsService ActivityManager wpa_supplicant", tags, " ")
  for (i = 0; i < lines; i++) {
    if (i % 5 == 4) {
      line = library[int(i / 5) % n]
    } else {
      ms = int(i / 10) % 1000
      line = sprintf("03-14 09:%02d:%02d.%03d  %4d  %4d D %s: state change %d: ev=CMD_RSSI_POLL rssi=-%d link=%d Mbps freq=5180 bssid=02:00:00:00:%02x:01", \
                     int(i / 60000) % 60, int(i / 1000) % 60, ms, 1000 + i % 7, 1100 + i % 13, tags[i % 5 + 1], i, 40 + i % 50, 100 + i % 300, i % 256)
    }
    print line
  }
}
