#!/usr/bin/python3
"""What a person sees when things go wrong: an address without a scheme, a wrong password, the
server stopping in the middle of a session (the client reports it and stays responsive) and the
server coming back on the same port (the library loads again)."""
import pyatspi

from e2e_support import Journey, key, poll

BUTTON = pyatspi.ROLE_PUSH_BUTTON


def log_in(client, user, password):
    client.press("Log in")
    client.type_into("Username", user)
    key("Return")
    client.type_into("Password", password)
    key("Return")
    client.wait_gone("Username")


def set_address(client, address):
    client.press("Home server URL")
    client.type_into("Server URL", address)
    key("Return")
    client.wait_gone("Edit server")


def main():
    with Journey("failures") as j:
        server, client = j.server, j.client
        server.start()
        client.write_settings({"has_accepted_eula": "true"})
        client.start()
        client.wait_for("Please log in to view your library.")

        # --- An address without a scheme is refused before anything reaches the network.
        client.press("Settings", role=BUTTON)
        server.clear_request_log()
        set_address(client, f"localhost:{server.port}")
        client.wait_for("Disconnected")
        log_in(client, server.user, server.password)
        client.wait_for("Network error: null")
        client.wait_for("Log in")
        assert server.request_log() == [], server.request_log()
        client.shot("address-without-scheme")

        # --- The right address, a wrong password: the error text, still logged out.
        set_address(client, server.url)
        version = server.request("GET", "/api/info")[1]["version"]
        client.wait_for(version)
        log_in(client, server.user, "not-the-password")
        client.wait_for("Invalid username or password")
        client.wait_for("⚠️ Not logged in")
        assert server.saw("POST", "/api/users/login"), "the log-in did not reach the server"
        client.shot("wrong-password")

        # --- The right password: the library.
        log_in(client, server.user, server.password)
        client.wait_for("Logged in successfully as demo")
        client.press("Library", role=BUTTON)
        client.wait_for("Favourites")
        client.wait_for("Mixes")
        client.shot("library")

        # --- The server stops: opening a playlist shows an error instead of hanging.
        port = server.port
        server.stop()
        client.press("Empty Playlist")
        client.wait_for("Error fetching playlist: Connection refused")
        client.shot("server-stopped-playlist")
        client.press("Back", role=BUTTON)
        client.wait_for("Favourites")
        client.press("Search", role=BUTTON)
        client.type_into("Search", "tone")
        client.wait_for("Connection refused")
        client.shot("server-stopped-search")
        client.press("Settings", role=BUTTON)
        client.press("Log out")
        log_in(client, server.user, server.password)
        client.wait_for("Network error: Connection refused")
        client.wait_for("⚠️ Not logged in")
        assert client.alive()
        client.shot("server-stopped-login")

        # --- The server is back on the same port: log in again and the library loads.
        server.start(port=port)
        assert server.port == port
        log_in(client, server.user, server.password)
        client.wait_for("Logged in successfully as demo")
        client.press("Library", role=BUTTON)
        client.wait_for("Favourites")
        client.press("Favourites")
        client.wait_for("Playlist")
        poll(lambda: client.find(contains="Money, "), "the songs of the playlist")
        client.shot("server-back")


if __name__ == "__main__":
    main()
