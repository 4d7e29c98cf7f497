#!/usr/bin/python3
"""A person whose music lives on a Subsonic-compatible server (Supysonic, from Debian) browses
the whole collection: the Browse tab opens on the albums, Artists lists the demo artists, an
artist's page opens an album, Play plays its songs in track order, a heart stars a song that
then shows in Favourites and in the server's own getStarred2, and with the server stopped the
album page still shows what was seen. Every step checks the screen and, through the server's
own API, what the server holds."""
import os

from e2e_support import Journey, JourneyFailure, SupysonicServer, log_in_to_subsonic, now_playing, poll

import pyatspi

BUTTON = pyatspi.ROLE_PUSH_BUTTON


def main():
    with Journey("browse") as j:
        client = j.client
        server = SupysonicServer(j.args.supysonic_script, j.args.server, os.path.join(j.work, "supysonic"))
        j.server = server  # stopped with the journey
        server.start()
        client.write_settings({"has_accepted_eula": "true"})
        client.start()

        # --- The address and the log-in, as in the Subsonic journey.
        log_in_to_subsonic(client, server)

        # --- Browse opens on the albums, newest first.
        albums = server.call("getAlbumList2", type="newest", size=100)["albumList2"].get("album") or []
        assert albums, "the demo server has no albums"
        client.press("Browse", role=BUTTON)
        first = albums[0]
        client.wait_for(f"{first['name']}, {first.get('artist', '')}", timeout=60)
        client.shot("albums")

        # --- Artists A to Z; the demo artist's page; one of its albums.
        index = server.call("getArtists")["artists"].get("index") or []
        artists = [a for entry in index for a in (entry.get("artist") or [])]
        assert artists, "the demo server has no artists"
        artist = max(artists, key=lambda a: a.get("albumCount", 0))
        client.press("Artists")
        client.wait_for(artist["name"])
        client.shot("artists")
        client.press(artist["name"])
        client.wait_for("Play artist")
        own = server.call("getArtist", id=artist["id"])["artist"].get("album") or []
        album = own[0]
        client.press(f"{album['name']}, {album.get('artist', '')}")
        client.wait_for("Play album")
        songs = server.call("getAlbum", id=album["id"])["album"].get("song") or []
        in_order = sorted(songs, key=lambda s: (s.get("discNumber", 0), s.get("track", 0)))
        client.wait_for(f"{in_order[0]['title']}, {in_order[0].get('artist', '')}")
        client.shot("album")

        # --- Play: the album's songs in track order.
        client.press("Play album")
        poll(lambda: now_playing() == in_order[0]["title"], "the album's first song playing", timeout=60)
        if len(in_order) > 1:
            client.press("Next", role=BUTTON)
            poll(lambda: now_playing() == in_order[1]["title"], "the album's second song next", timeout=60)
        client.press("Pause", role=BUTTON)

        # --- A heart stars a song: the server has it, and so does Favourites.
        song = in_order[0]
        row = client.wait_for(f"{song['title']}, {song.get('artist', '')}")
        heart = client.find("Add to favourites", root=row)
        if heart is None:
            raise JourneyFailure("no heart on the song's row")
        client.press(heart)

        def starred_on_server():
            starred = server.call("getStarred2")["starred2"]
            return [s for s in (starred.get("song") or []) if s["id"] == song["id"]]
        poll(starred_on_server, "the song in the server's getStarred2")
        client.press("Browse", role=BUTTON)  # back to the Browse tab's first page
        client.press("Favourites")
        client.wait_for(f"{song['title']}, {song.get('artist', '')}")
        client.shot("favourites")

        # --- With the server stopped, the album page still shows what was seen.
        server.stop()
        client.press("Albums")
        client.press(f"{first['name']}, {first.get('artist', '')}")
        client.wait_for("Play album")
        client.wait_for("Offline \u2014 showing your library as last seen", timeout=90)
        client.shot("album-offline")


if __name__ == "__main__":
    main()
