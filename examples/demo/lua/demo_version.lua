-- Which build of the demo's scripts is installed; the update server's build replaces this file.
return { version = "1.0.0.1", from = "the app package" }
