var desc='<div><img src="//{HOST}/img/c.jpg"><p>第二种形式</p><A HREF="//shop.example/2">看看</A></div>';
