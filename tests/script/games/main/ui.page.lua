return 'page with a dot in its name'
