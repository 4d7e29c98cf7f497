#!/usr/bin/python3
"""A person's first session with CorvaneApp against a fresh demo server, step by step: the terms,
the server address, log-in, the library and its edits, search and the playlist picker, download
and playback in the floating player, a music request, log-out. Every step checks the screen
(the accessibility tree) and what the server received, and leaves a screenshot."""
from e2e_support import DEFAULT_TIMEOUT, Journey, JourneyFailure, find_in_tree, key, log, poll, stays

import glob
import os
import subprocess

import pyatspi

BUTTON = pyatspi.ROLE_PUSH_BUTTON
OFFLINE_BANNER = "Offline — showing your library as last seen"
# The app answers the accessibility bus slowly while it draws the full player.
PLAYER_TIMEOUT = 90


def choose_option(client, row, option):
    """Opens the options of a library row or a song with a long press and chooses one."""
    client.long_press(row, lambda: client.find(option), f"the options of {row!r}")
    client.press(option)


def now_playing():
    """The title that the client's media session (MPRIS) shows, or "" when there is none."""
    done = subprocess.run(["playerctl", "-p", "corvane", "metadata", "xesam:title"],
                          capture_output=True, text=True, timeout=30)
    return done.stdout.strip() if done.returncode == 0 else ""


def offline_copies(client):
    """The library files of the client's offline copy (in the folder of each address and user)."""
    data = os.path.join(client.home, ".local", "share", "Corvane", "CorvaneApp")
    return glob.glob(os.path.join(data, "servers", "*", "offline", "*.json"))


def main():
    with Journey("main") as j:
        server, client = j.server, j.client
        server.start()
        client.start()

        # --- First start: the terms cover everything; Escape does not close them.
        client.wait_for("Legal Disclaimer & Terms of Use")
        client.shot("terms")
        key("Escape")
        stays(lambda: client.shows("Legal Disclaimer & Terms of Use"), "the terms page after Escape")
        agree = client.reveal("I Understand and Agree", role=BUTTON)
        client.shot("terms-end")
        client.press(agree)
        client.wait_gone("I Understand and Agree")
        client.wait_gone("Legal")
        client.wait_for("Please log in to view your library.")
        poll(lambda: client.read_settings().get("has_accepted_eula") == "true", "the stored acceptance")
        client.shot("library-logged-out")

        # --- The server address: Settings, "Home server URL"; Enter saves.
        client.press("Settings", role=BUTTON)
        client.wait_for("⚠️ Not set")
        server.clear_request_log()
        client.press("Home server URL")
        client.wait_for("Edit server")
        client.type_into("Server URL", server.url)
        client.shot("server-url-dialog")
        key("Return")
        client.wait_gone("Edit server")
        client.wait_for("Home server URL", described=server.url)
        poll(lambda: server.saw("GET", "/api/info"), "the server information request")
        version = server.request("GET", "/api/info")[1]["version"]
        client.wait_for(version)
        poll(lambda: client.read_settings().get("server_url") == server.url, "the stored address")
        client.shot("server-url-saved")

        # --- Log in: Escape closes the dialog; then name, Enter, password, Enter.
        client.press("Log in")
        client.wait_for("Username")
        key("Escape")
        client.wait_gone("Username")
        client.press("Log in")
        client.type_into("Username", server.user)
        key("Return")
        client.type_into("Password", server.password)
        client.shot("login-dialog")
        key("Return")
        client.wait_for("Logged in successfully as demo")
        client.wait_for("Log out")
        assert server.saw("POST", "/api/users/login"), "no log-in request reached the server"
        client.shot("logged-in")

        # --- The library: the server's tree, folders first.
        client.press("Library", role=BUTTON)
        tree = server.tree()
        names = [record["Name"] for record in (tree.get("Folders") or []) + (tree.get("Playlists") or [])]
        poll(lambda: client.rows() == names, f"the rows {names}")
        client.shot("library")

        # --- A new folder at the top level; Escape closes the creation sheet first.
        client.press("Create playlist or folder")
        client.wait_for("New Folder")
        key("Escape")
        client.wait_gone("New Folder")
        client.press("Create playlist or folder")
        client.press("New Folder")
        client.type_into("Name", "Road Trip")
        client.shot("new-folder")
        key("Return")
        client.wait_for("Road Trip")
        folder, parent = poll(lambda: find_in_tree(server.tree(), "Road Trip", "folder"), "the folder on the server")
        assert parent == tree["ID"], "the folder is not at the top level"

        # --- A playlist inside it.
        client.press("Road Trip")
        client.wait_for("Woah, such empty!")
        # The library page leaves after the folder's page is shown: until it has gone, its own
        # "Create playlist or folder" may be the only one found, and would create at the top.
        poll(lambda: not any(client.find_all(name=n) for n in names), "the top-level rows gone")
        client.press("Create playlist or folder")
        client.press("New Playlist")
        client.type_into("Name", "Night Drive")
        client.press("Create")
        client.wait_for("Night Drive")
        playlist, parent = poll(lambda: find_in_tree(server.tree(), "Night Drive", "playlist"),
                                "the playlist on the server")
        assert parent == folder["ID"], "the playlist is not inside the new folder"
        client.shot("playlist-in-folder")

        # --- Rename the playlist (a long press opens its options).
        choose_option(client, "Night Drive", "Rename Playlist")
        client.type_into("Playlist name", "Night Drive Mix")
        key("Return")
        client.wait_for("Night Drive Mix")
        client.wait_gone("Rename Playlist")
        poll(lambda: find_in_tree(server.tree(), "Night Drive Mix", "playlist"), "the new playlist name on the server")

        # --- Move the playlist to the top level through the folder picker.
        choose_option(client, "Night Drive Mix", "Move Playlist")
        client.wait_for("Select Folder")
        client.shot("folder-picker")
        client.press("Move Here")
        client.wait_gone("Select Folder")
        client.wait_for("Woah, such empty!")
        poll(lambda: (find_in_tree(server.tree(), "Night Drive Mix", "playlist") or (None, None))[1] == tree["ID"],
             "the playlist at the top level on the server")

        # --- Rename the folder and move it into "Mixes".
        client.press("Back")
        client.wait_for("Night Drive Mix")
        choose_option(client, "Road Trip", "Rename Folder")
        client.type_into("Folder name", "Road Trips")
        key("Return")
        client.wait_for("Road Trips")
        poll(lambda: find_in_tree(server.tree(), "Road Trips", "folder"), "the new folder name on the server")
        choose_option(client, "Road Trips", "Move to Folder")
        client.wait_for("Select Folder")
        # The library below the picker shows the same row; the picker's is the last one.
        client.press("Mixes", settle=False)
        client.wait_for("Evenings")
        client.press("Move Here")
        client.wait_gone("Select Folder")
        client.wait_gone("Road Trips")
        mixes, _ = find_in_tree(server.tree(), "Mixes", "folder")
        poll(lambda: (find_in_tree(server.tree(), "Road Trips", "folder") or (None, None))[1] == mixes["ID"],
             "the folder inside Mixes on the server")
        client.shot("library-edited")

        # --- Search a song and add it to the playlist through the picker.
        title = "Time Signature"
        client.press("Search", role=BUTTON)
        client.type_into("Search", title)
        add = client.wait_for(f"Add {title} to a playlist")
        client.shot("search")
        client.press(add)
        client.wait_for("Select Playlist")
        client.press("Night Drive Mix")
        client.wait_gone("Select Playlist")
        song = poll(lambda: [s for s in server.playlist(playlist["ID"])["Songs"] if s["Title"] == title],
                    "the song in the playlist on the server")[0]
        row_name = f"{title}, {song['Album']['Artist']['Name']}"

        # --- Open the playlist, download the song, play it.
        client.press("Library", role=BUTTON)
        client.press("Night Drive Mix")
        client.wait_for("Playlist")
        row = client.wait_for(row_name, described="Not downloaded")
        client.shot("playlist")
        server.clear_request_log()
        client.press(row)
        client.wait_for(row_name, described="Downloaded", timeout=60)
        file_id = song["SongFiles"][0]["ID"]
        assert server.saw("GET", f"/api/songs/download/{file_id}"), "the file was not downloaded from the server"
        client.press(row_name)
        client.wait_for("Pause")
        client.shot("playing")

        # --- Pause with the space bar; expand; seek; play on from there; collapse with Escape.
        # (The full player is drawn only while it is open: it stays paused there but for the
        # few seconds that show the seek took, as a spinning record is slow to draw here.)
        key("space")
        client.wait_for("Play")
        client.press("Expand player")
        client.wait_for("Close player", timeout=PLAYER_TIMEOUT)
        client.wait_for("Record", described="Paused", timeout=PLAYER_TIMEOUT)
        slider = client.wait_for("Position")
        duration = client.times()[1]
        assert duration > 60, duration
        # Somewhere away from where it was paused, with as much of the song left to play on as
        # can be: the client answers the accessibility bus slowly while it draws the full
        # player (over a minute for these few steps on a machine busy with other work), and the
        # song must not end before the journey has seen it play and paused it again.
        fraction = 0.12 if client.times()[0] < duration * 0.06 else 0.01
        target = duration * fraction
        client.click(slider, fraction_x=fraction)
        poll(lambda: abs(client.times()[0] - target) <= 2, "the position where the slider was pressed")
        client.shot("player-seeked")
        key("space")
        client.wait_for("Record", described="Playing", timeout=PLAYER_TIMEOUT)
        # Playing on from the new place shows the player itself went there, not only the slider.
        poll(lambda: client.times()[0] >= target + 1, "the position moving on from there", timeout=PLAYER_TIMEOUT)
        key("space")
        client.wait_for("Record", described="Paused", timeout=PLAYER_TIMEOUT)
        assert target + 1 <= client.times()[0] <= duration - 1, (target, client.times())
        client.shot("player-paused")
        key("Escape")
        client.wait_gone("Close player", timeout=PLAYER_TIMEOUT)
        client.wait_for("Play")
        client.press("Play")
        client.wait_for("Pause")
        client.press("Pause")
        client.wait_for("Play")
        client.shot("player-collapsed")

        # --- Remove the download.
        choose_option(client, row_name, "Remove from Downloads")
        client.wait_for("Removed from downloads")
        client.wait_for(row_name, described="Not downloaded")
        client.shot("download-removed")

        # --- Download All from the playlist's sheet: every song lands, and a message counts them.
        songs = server.playlist(playlist["ID"])["Songs"]
        server.clear_request_log()
        client.press("Playlist options")
        client.press("Download All")
        client.wait_for(f"{len(songs)} song{'' if len(songs) == 1 else 's'} downloaded", timeout=120)
        client.wait_for(row_name, described="Downloaded")
        for s in songs:
            assert server.saw("GET", f"/api/songs/download/{s['SongFiles'][0]['ID']}"), s["Title"]
        client.shot("download-all")

        # --- Offline: the server goes away and the client starts again. The library and the
        # playlist show as last seen under the banner, a downloaded song plays from the disk and
        # an edit is refused. The server comes back: "Try again" brings its library and the
        # banner goes.
        shown = [record["Name"] for record in (server.tree().get("Folders") or []) +
                 (server.tree().get("Playlists") or [])]
        assert len(offline_copies(client)) >= 2, offline_copies(client)  # the library and the playlist
        server.stop()
        client.stop()
        client.start()
        client.press("Library", role=BUTTON)
        client.wait_for(OFFLINE_BANNER)
        poll(lambda: client.rows() == shown, f"the rows {shown} as last seen")
        client.shot("offline-library")
        client.press("Night Drive Mix")
        client.wait_for("Playlist")
        client.wait_for(OFFLINE_BANNER)
        row = client.wait_for(row_name, described="Downloaded")
        client.shot("offline-playlist")
        client.press(row)
        client.wait_for("Pause")
        poll(lambda: now_playing() == title, f"{title!r} playing from the disk", timeout=60)
        client.shot("offline-playing")
        key("space")
        client.wait_for("Play")
        client.press("Back")
        client.wait_for("Night Drive Mix")
        choose_option(client, "Night Drive Mix", "Rename Playlist")
        client.type_into("Playlist name", "Offline Mix")
        key("Return")
        client.wait_for(contains="You are offline: changes can't be saved until the server can be reached")
        client.shot("offline-edit-refused")
        key("Escape")  # the dialog, then the sheet it came from
        client.wait_gone("Playlist name")
        # (Under Wayland the sheet can take a moment to have the keyboard back after the
        # dialog: an Escape pressed before that goes nowhere, so it is pressed again.)
        for attempt in range(3):
            key("Escape")
            try:
                client.wait_gone("Rename Playlist", timeout=10 if attempt < 2 else DEFAULT_TIMEOUT)
                break
            except JourneyFailure:
                if attempt == 2:
                    raise
                log("  (Escape did not close the sheet; again)")
        server.start(port=server.port)
        client.press("Try again")
        client.wait_gone(OFFLINE_BANNER)
        poll(lambda: client.rows() == shown, f"the rows {shown} from the server")
        assert find_in_tree(server.tree(), "Night Drive Mix", "playlist"), "the refused rename reached the server"
        client.shot("online-again")

        # --- A search that finds nothing points to music requests; Enter closes the result.
        info = server.request("GET", "/api/info")[1]
        category = info["request_mail_categories"][-1]
        client.press("Search", role=BUTTON)
        client.type_into("Search", "Songs nobody has")
        client.wait_for("No results found :(")
        client.shot("search-not-found")
        client.press("Request a song")
        client.wait_for("Submit Music Requests")
        # Spaces go into the text while a song is current: the space bar plays and pauses elsewhere.
        client.type_into("Request message", "Please add more Pink Floyd")
        assert client.shows("Play"), "typing a space in a text field started the player"
        client.press("Category " + category.replace("_", " "))
        client.press("Submit a Request")
        client.wait_for("Request Submitted")
        client.shot("request-submitted")
        mails = poll(lambda: server.mails(), "the request on the server")
        mail = mails[-1]
        assert mail["message"] == "Please add more Pink Floyd", mail
        assert mail["category"] == category, mail
        key("Return")
        client.wait_gone("Request Submitted")

        # --- A playlist plays through by itself: "Play" starts its first song, the next ones are
        # fetched while the one before plays, and the third starts without another tap.
        client.press("Library", role=BUTTON)
        client.press("Library", role=BUTTON)
        client.press("Mixes")
        tones_record, _ = poll(lambda: find_in_tree(server.tree(), "Short Tones", "playlist"), "Short Tones")
        tones = [s["Title"] for s in server.playlist(tones_record["ID"])["Songs"]]
        assert len(tones) >= 3, tones
        client.press("Short Tones")
        client.wait_for("Play playlist")
        client.press("Play playlist")
        poll(lambda: now_playing() == tones[0], f"{tones[0]!r} playing", timeout=60)
        client.wait_for("Pause")
        client.shot("queue-first-song")
        poll(lambda: now_playing() == tones[1], f"{tones[1]!r} after the first song", timeout=120)
        poll(lambda: now_playing() == tones[2], f"{tones[2]!r} after the second, without a tap", timeout=120)
        client.shot("queue-third-song")
        key("space")
        client.wait_for("Play")

        # --- Log out.
        client.press("Settings", role=BUTTON)
        client.press("Log out")
        client.wait_for("Log in")
        client.wait_for("⚠️ Not logged in")
        # The library tab still shows the playlist; selecting it again goes back to its first page.
        client.press("Library", role=BUTTON)
        client.wait_for("Playlist")
        client.press("Library", role=BUTTON)
        client.wait_for("Please log in to view your library.")
        poll(lambda: "logged_in_user" not in client.read_settings(), "the session record removed")
        poll(lambda: not offline_copies(client), "the offline copy removed")
        client.shot("logged-out")


if __name__ == "__main__":
    main()
