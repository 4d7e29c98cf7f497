#!/usr/bin/python3
"""A person whose music lives on a Subsonic-compatible server (Supysonic, from Debian) browses
the whole collection: the Browse tab opens on the albums, Artists lists the demo artists, an
artist's page opens an album, Play plays its songs in track order, the album and a song are
rated from their sheets (the song's rating read back from the server), a heart stars a song that
then shows in Favourites and in the server's own getStarred2, and with the server stopped the
album page still shows what was seen. Every step checks the screen and, through the server's
own API, what the server holds."""
import os

from e2e_support import Journey, JourneyFailure, SupysonicServer, key, log_in_to_subsonic, now_playing, poll

import pyatspi

BUTTON = pyatspi.ROLE_PUSH_BUTTON


def close_sheet(client, option):
    """Closes the sheet that shows `option` with Escape (pressed again if the sheet did not have
    the keyboard yet)."""
    for attempt in range(3):
        key("Escape")
        try:
            client.wait_gone(option, timeout=10 if attempt < 2 else 30)
            return
        except JourneyFailure:
            if attempt == 2:
                raise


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

        # --- Ratings. The album's rating from its sheet: Supysonic 0.7 rates songs and folders,
        # not albums (its setRating looks the id up among those), so it refuses and the rating
        # is taken back with the reason; a server that keeps it shows it in getAlbum. A song's
        # rating from its sheet is kept and read back from the server.
        def album_rating():
            return server.call("getAlbum", id=album["id"])["album"].get("userRating", 0)
        client.press("Album options")
        client.wait_for("Download All")
        client.press("4 stars")
        poll(lambda: album_rating() == 4 or client.shows(contains="Could not rate"),
             "the album's rating kept by the server, or refused with the reason")
        if album_rating() != 4:
            client.shot("album-rating-refused")
        close_sheet(client, "Download All")
        rated = in_order[-1]
        row_name = f"{rated['title']}, {rated.get('artist', '')}"
        client.long_press(row_name, lambda: client.find("Add to queue"), f"the options of {row_name!r}")
        client.press("3 stars")

        def song_rating():
            tracks = server.call("getAlbum", id=album["id"])["album"].get("song") or []
            return next((s.get("userRating", 0) for s in tracks if s["id"] == rated["id"]), 0)
        poll(lambda: song_rating() == 3, "the song's rating of 3 in the server's getAlbum")
        client.shot("song-rated")
        close_sheet(client, "Add to queue")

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
