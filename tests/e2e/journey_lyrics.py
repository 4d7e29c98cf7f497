#!/usr/bin/python3
"""A person listens to a song with synced lyrics and evens out the loudness of two songs, on a
Subsonic-compatible server (Supysonic, from Debian) with the demo songs: the album "Levels" of
"Corvane Choir" plays; in the full player the Lyrics button shows the lyrics of "Sing Along"
(kept in its file) beside the record, following the song; the Lyrics button hides them again;
Settings sets "Volume levelling" to "By song", which the settings file keeps."""
import os
import subprocess

from e2e_support import Journey, SupysonicServer, key, log_in_to_subsonic, now_playing, poll, xdotool

import pyatspi

BUTTON = pyatspi.ROLE_PUSH_BUTTON
PLAYER_TIMEOUT = 90


def position():
    """The position of the song playing in seconds, as the desktop's media session has it."""
    done = subprocess.run(["playerctl", "position"], capture_output=True, text=True, timeout=10)
    return float(done.stdout.strip() or 0) if done.returncode == 0 else 0


def main():
    with Journey("lyrics") as j:
        client = j.client
        server = SupysonicServer(j.args.supysonic_script, j.args.server, os.path.join(j.work, "supysonic"))
        j.server = server  # stopped with the journey
        server.start()
        client.write_settings({"has_accepted_eula": "true"})
        client.start()

        # --- The address and the log-in.
        log_in_to_subsonic(client, server)

        # --- The album "Levels": "Sing Along" plays first.
        client.press("Browse", role=BUTTON)
        client.press("Artists")
        client.press("Corvane Choir")
        client.press("Levels, Corvane Choir")
        client.wait_for("Play album")
        client.press("Play album")
        poll(lambda: now_playing() == "Sing Along", "Sing Along playing", timeout=PLAYER_TIMEOUT)

        # --- The full player; the lyrics beside the record, following the song.
        client.press("Expand player")
        client.wait_for("Close player", timeout=PLAYER_TIMEOUT)
        client.press("Lyrics", timeout=PLAYER_TIMEOUT)
        client.wait_for("Song lyrics", timeout=PLAYER_TIMEOUT)
        client.wait_for("Every word right on time", timeout=PLAYER_TIMEOUT)
        client.wait_for("Record", described="Playing", timeout=PLAYER_TIMEOUT)
        poll(lambda: now_playing() == "Sing Along" and position() >= 10, "Sing Along past its third line",
             timeout=PLAYER_TIMEOUT)
        client.shot("player-lyrics")
        client.press("Lyrics", timeout=PLAYER_TIMEOUT)
        client.wait_gone("Every word right on time", timeout=PLAYER_TIMEOUT)
        key("Escape")
        client.wait_gone("Close player", timeout=PLAYER_TIMEOUT)
        client.press("Pause")

        # --- Volume levelling: chosen in Settings, kept in the settings file.
        client.press("Settings", role=BUTTON)
        box = client.wait_for("Volume levelling: Off")
        for _ in range(10):  # the row lies below the fold
            xdotool("mousemove", "640", "300", "click", "5")
        client.click(box)
        client.click(client.wait_for("By song"))
        poll(lambda: client.read_settings().get("volume_levelling") == "song", "By song kept in the settings file")
        client.wait_for("Volume levelling: By song")
        client.shot("settings-volume-levelling")

if __name__ == "__main__":
    main()
