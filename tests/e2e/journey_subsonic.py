#!/usr/bin/python3
"""A person whose music already lives on a Subsonic-compatible server (Supysonic, from Debian):
the address, log-in, the playlists as one list, a new playlist renamed, a song found and added,
downloaded and played past half (the server is told of the play), the Request tab that needs a
Corvane server, and the playlist deleted. Every step checks the screen and, through the server's
own API, what the server holds; a relay in front of the server shows what the client reported."""
import os
import re
import time

from e2e_support import Journey, RecordingProxy, SupysonicServer, key, poll

import pyatspi

BUTTON = pyatspi.ROLE_PUSH_BUTTON


def choose_option(client, row, option):
    """Opens the options of a library row with a long press and chooses one."""
    client.long_press(row, lambda: client.find(option), f"the options of {row!r}")
    client.press(option)


def main():
    with Journey("subsonic") as j:
        client = j.client
        server = SupysonicServer(j.args.supysonic_script, j.args.server, os.path.join(j.work, "supysonic"))
        j.server = server  # stopped with the journey
        server.start()
        relay = RecordingProxy(server.url)
        relay.start()
        client.write_settings({"has_accepted_eula": "true"})
        client.start()

        # --- The address tells the kind: the Server version row shows Supysonic's API version.
        client.wait_for("Please log in to view your library.")
        client.press("Settings", role=BUTTON)
        client.press("Home server URL")
        client.wait_for("Edit server")
        client.type_into("Server URL", relay.url)
        key("Return")
        client.wait_gone("Edit server")
        version = server.call("ping")["version"]
        client.wait_for(f"Subsonic API {version}")
        poll(lambda: '"kind":"subsonic"' in client.read_settings().get("server_kind", "").replace(" ", "").replace("\\", ""),
             "the kind kept with the address")
        client.wait_for("Report plays to the server")  # on by default for this kind of server
        client.shot("server-version")

        # --- Log in: Supysonic takes only the password itself, which goes to this computer.
        client.press("Log in")
        client.type_into("Username", server.user)
        key("Return")
        client.type_into("Password", server.password)
        key("Return")
        client.wait_for(f"Logged in successfully as {server.user}")
        settings = open(client.config_file).read()
        assert server.password not in settings, "the password is in the settings file"
        assert server.password.encode().hex() not in settings, "the password is in the settings file"
        client.shot("logged-in")

        # --- The playlists as one list; creating one goes straight to its name (no folders).
        client.press("Library", role=BUTTON)
        client.wait_for("Woah, such empty!")
        client.press("Create playlist or folder")
        client.wait_for("New Playlist")
        assert not client.shows("New Folder"), "a folder is offered on a server without folders"
        client.type_into("Name", "Night Drive")
        client.press("Create")
        client.wait_for("Night Drive")
        poll(lambda: server.playlist_named("Night Drive"), "the playlist on the server")
        client.shot("playlist-created")

        # --- Rename it; moving is not offered.
        choose_option(client, "Night Drive", "Rename Playlist")
        client.type_into("Playlist name", "Night Drive Mix")
        key("Return")
        client.wait_for("Night Drive Mix")
        playlist = poll(lambda: server.playlist_named("Night Drive Mix"), "the new name on the server")
        client.long_press("Night Drive Mix", lambda: client.find("Delete Playlist"), "the options")
        assert not client.shows("Move Playlist"), "moving a playlist is offered on a server without folders"
        key("Escape")
        client.wait_gone("Delete Playlist")

        # --- Search a song and add it to the playlist.
        title = "Time Signature"
        song = poll(lambda: server.songs(title), f"{title!r} on the server")[0]
        client.press("Search", role=BUTTON)
        client.type_into("Search", title)
        add = client.wait_for(f"Add {title} to a playlist")
        client.shot("search")
        client.press(add)
        client.wait_for("Select Playlist")
        client.press("Night Drive Mix")
        client.wait_gone("Select Playlist")
        poll(lambda: [e for e in server.entries(playlist["id"]) if e["id"] == song["id"]], "the song in the playlist")

        # --- Open the playlist, download the song (its original file), play it.
        client.press("Library", role=BUTTON)
        client.press("Night Drive Mix")
        client.wait_for("Playlist")
        row_name = f"{title}, {song.get('artist', '')}"
        row = client.wait_for(row_name, described="Not downloaded")
        client.shot("playlist")
        client.press(row)
        client.wait_for(row_name, described="Downloaded", timeout=60)
        # The song's file, whole, in this server's own download folder in the client's data
        # folder ("servers/<key>/downloaded/", named by the song's id and suffix), which holds
        # song files alone: a row marked "Downloaded" without it is a failure.
        data = os.path.join(client.home, ".local", "share")
        name = f"{song['id']}.{song['suffix']}"
        found = [os.path.join(folder, name) for folder, _, files in os.walk(data) if name in files]
        assert len(found) == 1, f"{name} under {data}: {found}"
        assert re.search(r"/servers/[0-9a-f]{32}/downloaded/[^/]+$", found[0]), found[0]
        assert os.path.getsize(found[0]) == song["size"], (found[0], os.path.getsize(found[0]), song["size"])
        beside = os.listdir(os.path.dirname(found[0]))
        assert beside == [name], f"the download folder holds {beside}"
        client.press(row_name)
        client.wait_for("Pause")
        client.shot("playing")
        # The start is told at once; the play once half the song (90 s) has been heard.
        poll(lambda: [c for c in relay.calls("scrobble") if c.get("id") == song["id"] and c.get("submission") == "false"],
             "the song's start told to the server")
        started = time.time()
        played = poll(lambda: [c for c in relay.calls("scrobble") if c.get("submission") == "true"],
                      "the play told to the server", timeout=150)[0]
        assert played["id"] == song["id"], played
        heard = time.time() - started
        assert heard >= 40, f"the play was told after {heard:.0f} s of a song of {song.get('duration')} s"
        assert abs(int(played["time"]) / 1000 - started) < 30, (played["time"], started)
        client.press("Pause")
        client.wait_for("Play")

        # --- Requests need a Corvane server.
        client.press("Request", role=BUTTON)
        client.wait_for("Requests need a Corvane server")
        assert not client.shows("Submit a Request"), "a request can be sent to a Subsonic server"
        client.shot("requests")

        # --- Delete the playlist; the server holds none afterwards.
        client.press("Library", role=BUTTON)
        client.press("Library", role=BUTTON)
        client.wait_for("Night Drive Mix")
        choose_option(client, "Night Drive Mix", "Delete Playlist")
        client.wait_for("Are you sure you want to delete this playlist? This action cannot be undone.")
        # The dialog's own button: a key pressed as the dialog opens can reach it before its focus.
        client.press("Delete", role=BUTTON)
        client.wait_for("Woah, such empty!")
        poll(lambda: server.playlists() == [], "no playlist left on the server")
        client.shot("playlist-deleted")


if __name__ == "__main__":
    main()
